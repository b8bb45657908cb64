// A HiveServer2 client we did not write (the npm package hive-driver) against
// vendrel-testserver: SASL PLAIN login, a query over every Hive type with
// NULLs fetched in several blocks, values checked, and a refused login.
// Usage: node hive_driver_conformance.js SERVER DATABASE HIVE_DRIVER_DIR tcp|tls [TLS_DIR]
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startServer: startTestServer } = require('./hive_driver_server');

const [serverPath, sampleDb, driverDir, mode, tlsDir] = process.argv.slice(2);
const hive = require(path.resolve(driverDir, 'hive-driver'));
const { TCLIService, TCLIService_types: T } = hive.thrift;

const USER = 'conformance';
const PASSWORD = 'pa55 wörd';

function startServer(folder) {
  const args = ['--user', USER, '--password', PASSWORD];
  if (mode === 'tls') {
    args.push('--tls-cert', path.join(tlsDir, 'server.pem'), '--tls-key', path.join(tlsDir, 'server.key'));
  }
  return startTestServer(serverPath, sampleDb, folder, args);
}

async function connect(host, port, password) {
  const client = new hive.HiveClient(TCLIService, T);
  client.on('error', () => {});
  const options = mode === 'tls'
    ? { ssl: true, ca: fs.readFileSync(path.join(tlsDir, 'ca.pem')), rejectUnauthorized: true }
    : {};
  await client.connect({ host, port, options }, new hive.connections.TcpConnection(),
                       new hive.auth.PlainTcpAuthentication({ username: USER, password }));
  return client;
}

const EXPECTED_TYPES = [
  ['id', T.TTypeId.INT_TYPE], ['c_boolean', T.TTypeId.BOOLEAN_TYPE], ['c_tinyint', T.TTypeId.TINYINT_TYPE],
  ['c_smallint', T.TTypeId.SMALLINT_TYPE], ['c_int', T.TTypeId.INT_TYPE], ['c_bigint', T.TTypeId.BIGINT_TYPE],
  ['c_float', T.TTypeId.FLOAT_TYPE], ['c_double', T.TTypeId.DOUBLE_TYPE], ['c_decimal', T.TTypeId.DECIMAL_TYPE],
  ['c_string', T.TTypeId.STRING_TYPE], ['c_varchar', T.TTypeId.VARCHAR_TYPE], ['c_char', T.TTypeId.CHAR_TYPE],
  ['c_date', T.TTypeId.DATE_TYPE], ['c_timestamp', T.TTypeId.TIMESTAMP_TYPE], ['c_binary', T.TTypeId.BINARY_TYPE],
  ['c_array', T.TTypeId.ARRAY_TYPE], ['c_map', T.TTypeId.MAP_TYPE], ['c_struct', T.TTypeId.STRUCT_TYPE],
];

// c_bigint is compared as the driver's raw 64-bit value (hex), since a JS
// number cannot hold its extremes.
const EXPECTED_ROWS = [
  { id: 1, c_boolean: true, c_tinyint: 127, c_smallint: 32767, c_int: 2147483647, c_bigint: '7fffffffffffffff',
    c_float: 1.5, c_double: 3.141592653589793, c_decimal: 12345678.91, c_string: 'plain text',
    c_varchar: 'varchar text', c_char: 'abc', c_date: '2024-02-29', c_timestamp: '2024-02-29 13:45:59.123456789',
    c_binary: [0, 255, 127, 128], c_array: [1, 2, 3], c_map: { k: 1 }, c_struct: { a: 1, b: 'x' } },
  { id: 2, c_boolean: false, c_tinyint: -128, c_smallint: -32768, c_int: -2147483648, c_bigint: '8000000000000000',
    c_float: -0.25, c_double: -1e-300, c_decimal: -0.01, c_string: 'Grüße, 東京 ✓ 😀', c_varchar: 'ñandú',
    c_char: 'xyz', c_date: '1970-01-01', c_timestamp: '1970-01-01 00:00:00', c_binary: [], c_array: [], c_map: {},
    c_struct: { a: null, b: '' } },
  { id: 3, c_boolean: null, c_tinyint: null, c_smallint: null, c_int: null, c_bigint: null, c_float: null,
    c_double: null, c_decimal: null, c_string: null, c_varchar: null, c_char: null, c_date: null,
    c_timestamp: null, c_binary: null, c_array: null, c_map: null, c_struct: null },
  { id: 4, c_boolean: true, c_tinyint: 0, c_smallint: 0, c_int: 0, c_bigint: '0000000000000000', c_float: 0,
    c_double: 0, c_decimal: 0, c_string: '', c_varchar: '', c_char: '', c_date: '9999-12-31',
    c_timestamp: '9999-12-31 23:59:59.999999999', c_binary: [65], c_array: [null], c_map: { n: null },
    c_struct: { a: 0, b: null } },
];

function rawBigints(operation) {
  const values = [];
  for (const block of operation.getData()) {
    const column = block.columns[5].i64Val;
    column.values.forEach((value, i) => {
      const isNull = i >> 3 < column.nulls.length && (column.nulls[i >> 3] >> (i & 7)) & 1;
      values.push(isNull ? null : value.toOctetString());
    });
  }
  return values;
}

async function checkAllTypes(client) {
  const utils = new hive.HiveUtils(T);
  const session = await client.openSession({ client_protocol: T.TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V10 });
  const operation = await session.executeStatement('SELECT * FROM all_types ORDER BY id', { runAsync: true });
  operation.setMaxRows(3);  // two blocks with rows, then the empty one
  await utils.waitUntilReady(operation, false, () => {});
  await utils.fetchAll(operation);

  const columns = operation.getSchema().columns;
  assert.deepStrictEqual(columns.map(c => [c.columnName, c.typeDesc.types[0].primitiveEntry.type]), EXPECTED_TYPES);
  const qualifiers = name => columns.find(c => c.columnName === name).typeDesc.types[0].primitiveEntry
    .typeQualifiers.qualifiers;
  assert.strictEqual(qualifiers('c_decimal').precision.i32Value, 10);
  assert.strictEqual(qualifiers('c_decimal').scale.i32Value, 2);
  assert.strictEqual(qualifiers('c_varchar').characterMaximumLength.i32Value, 20);
  assert.strictEqual(operation.getData().length, 3, 'blocks of 3, 1 and 0 rows');

  const rows = utils.getResult(operation).getValue().map(row => ({
    ...row, c_binary: row.c_binary === null ? null : [...row.c_binary] }));
  const bigints = rawBigints(operation);
  rows.forEach((row, i) => { row.c_bigint = bigints[i]; });
  assert.deepStrictEqual(rows, EXPECTED_ROWS);

  await operation.close();
  await session.close();
}

async function checkRefusedLogin(host, port) {
  await assert.rejects(connect(host, port, 'wrong'), /Error validating the login/);
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plexor-conformance-'));
  const { server, host, port } = await startServer(folder);
  try {
    const client = await connect(host, port, PASSWORD);
    await checkAllTypes(client);
    await client.close();
    await checkRefusedLogin(host, port);
  } finally {
    server.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(`hive-driver conformance over ${mode}: passed`);
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
