// Starts vendrel-testserver for the hive-driver scripts: a copy of the sample
// database in folder, a free loopback port, the arguments given; resolves
// { server, host, port } once it listens.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');

function startServer(serverPath, sampleDb, folder, args) {
  const database = path.join(folder, 'database.db');
  fs.copyFileSync(sampleDb, database);
  const server = childProcess.spawn(serverPath, ['--database', database, '--port', '0', ...args],
                                    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), 15000);
    readline.createInterface({ input: server.stdout }).on('line', line => {
      const match = /^thrift (.*):(\d+)$/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve({ server, host: match[1], port: Number(match[2]) });
      }
    });
    server.on('exit', code => reject(new Error('the server ended with ' + code)));
  });
}

module.exports = { startServer };
