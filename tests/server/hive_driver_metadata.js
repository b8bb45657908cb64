// The metadata calls as a HiveServer2 client we did not write (the npm
// package hive-driver) sees them from vendrel-testserver in its plain
// HiveServer2 dialect: each result's column names and types are those Apache
// Hive's own server gives (its GetCatalogsOperation, GetSchemasOperation, ...
// in service/src/java/org/apache/hive/service/cli/operation), and the rows
// name what the server holds.
// Usage: node hive_driver_metadata.js SERVER DATABASE HIVE_DRIVER_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startServer } = require('./hive_driver_server');

const [serverPath, sampleDb, driverDir] = process.argv.slice(2);
const hive = require(path.resolve(driverDir, 'hive-driver'));
const { TCLIService, TCLIService_types: T } = hive.thrift;
const { STRING_TYPE: S, INT_TYPE: I, SMALLINT_TYPE: SI, TINYINT_TYPE: TI, BOOLEAN_TYPE: B } = T.TTypeId;

// Hive's RESULT_SET_SCHEMA of each operation, column by column.
const HIVE_LAYOUTS = {
  getCatalogs: [['TABLE_CAT', S]],
  getSchemas: [['TABLE_SCHEM', S], ['TABLE_CATALOG', S]],
  getTables: [['TABLE_CAT', S], ['TABLE_SCHEM', S], ['TABLE_NAME', S], ['TABLE_TYPE', S], ['REMARKS', S],
    ['TYPE_CAT', S], ['TYPE_SCHEM', S], ['TYPE_NAME', S], ['SELF_REFERENCING_COL_NAME', S], ['REF_GENERATION', S]],
  getTableTypes: [['TABLE_TYPE', S]],
  getColumns: [['TABLE_CAT', S], ['TABLE_SCHEM', S], ['TABLE_NAME', S], ['COLUMN_NAME', S], ['DATA_TYPE', I],
    ['TYPE_NAME', S], ['COLUMN_SIZE', I], ['BUFFER_LENGTH', TI], ['DECIMAL_DIGITS', I], ['NUM_PREC_RADIX', I],
    ['NULLABLE', I], ['REMARKS', S], ['COLUMN_DEF', S], ['SQL_DATA_TYPE', I], ['SQL_DATETIME_SUB', I],
    ['CHAR_OCTET_LENGTH', I], ['ORDINAL_POSITION', I], ['IS_NULLABLE', S], ['SCOPE_CATALOG', S],
    ['SCOPE_SCHEMA', S], ['SCOPE_TABLE', S], ['SOURCE_DATA_TYPE', SI], ['IS_AUTO_INCREMENT', S]],
  getTypeInfo: [['TYPE_NAME', S], ['DATA_TYPE', I], ['PRECISION', I], ['LITERAL_PREFIX', S], ['LITERAL_SUFFIX', S],
    ['CREATE_PARAMS', S], ['NULLABLE', SI], ['CASE_SENSITIVE', B], ['SEARCHABLE', SI], ['UNSIGNED_ATTRIBUTE', B],
    ['FIXED_PREC_SCALE', B], ['AUTO_INCREMENT', B], ['LOCAL_TYPE_NAME', S], ['MINIMUM_SCALE', SI],
    ['MAXIMUM_SCALE', SI], ['SQL_DATA_TYPE', I], ['SQL_DATETIME_SUB', I], ['NUM_PREC_RADIX', I]],
  getPrimaryKeys: [['TABLE_CAT', S], ['TABLE_SCHEM', S], ['TABLE_NAME', S], ['COLUMN_NAME', S], ['KEY_SEQ', I],
    ['PK_NAME', S]],
  // KEQ_SEQ is Hive's own spelling.
  getCrossReference: [['PKTABLE_CAT', S], ['PKTABLE_SCHEM', S], ['PKTABLE_NAME', S], ['PKCOLUMN_NAME', S],
    ['FKTABLE_CAT', S], ['FKTABLE_SCHEM', S], ['FKTABLE_NAME', S], ['FKCOLUMN_NAME', S], ['KEQ_SEQ', I],
    ['UPDATE_RULE', I], ['DELETE_RULE', I], ['FK_NAME', S], ['PK_NAME', S], ['DEFERRABILITY', I]],
  getFunctions: [['FUNCTION_CAT', S], ['FUNCTION_SCHEM', S], ['FUNCTION_NAME', S], ['REMARKS', S],
    ['FUNCTION_TYPE', I], ['SPECIFIC_NAME', S]],
};

// The operation's column layout as [name, type] and its rows as objects.
async function answer(operationPromise) {
  const utils = new hive.HiveUtils(T);
  const operation = await operationPromise;
  await utils.waitUntilReady(operation, false, () => {});
  await utils.fetchAll(operation);
  const layout = operation.getSchema().columns.map(c => [c.columnName, c.typeDesc.types[0].primitiveEntry.type]);
  const rows = utils.getResult(operation).getValue();
  await operation.close();
  return { layout, rows };
}

async function checkMetadataCalls(session) {
  for (const statement of ['CREATE TABLE parent_k (id INT PRIMARY KEY)',
                           'CREATE TABLE child_k (pid INT REFERENCES parent_k(id))']) {
    await (await session.executeStatement(statement, { runAsync: false })).close();
  }
  const calls = {
    getCatalogs: () => session.getCatalogs(),
    getSchemas: () => session.getSchemas({}),
    getTables: () => session.getTables({ tableName: 'ord%' }),
    getTableTypes: () => session.getTableTypes(),
    getColumns: () => session.getColumns({ schemaName: 'default', tableName: 'orders' }),
    getTypeInfo: () => session.getTypeInfo(),
    getPrimaryKeys: () => session.getPrimaryKeys({ schemaName: 'default', tableName: 'parent_k' }),
    getCrossReference: () => session.getCrossReference({
      parentCatalogName: '', parentSchemaName: 'default', parentTableName: 'parent_k',
      foreignCatalogName: '', foreignSchemaName: 'default', foreignTableName: 'child_k' }),
    getFunctions: () => session.getFunctions({ functionName: 'up%' }),
  };
  const answers = {};
  for (const [name, call] of Object.entries(calls)) {
    answers[name] = await answer(call());
    assert.deepStrictEqual(answers[name].layout, HIVE_LAYOUTS[name], name);
  }
  assert.deepStrictEqual(answers.getSchemas.rows.map(r => r.TABLE_SCHEM), ['default']);
  assert.deepStrictEqual(answers.getTables.rows.map(r => [r.TABLE_SCHEM, r.TABLE_NAME, r.TABLE_TYPE]),
                         [['default', 'orders', 'TABLE']]);
  assert.deepStrictEqual(answers.getTableTypes.rows.map(r => r.TABLE_TYPE), ['TABLE', 'VIEW']);
  assert.strictEqual(answers.getColumns.rows[0].COLUMN_NAME, 'order_id');
  assert.strictEqual(answers.getColumns.rows[0].ORDINAL_POSITION, 1);
  const types = answers.getTypeInfo.rows.map(r => r.TYPE_NAME);
  assert.ok(['BOOLEAN', 'INT', 'BIGINT', 'STRING', 'DECIMAL', 'TIMESTAMP', 'ARRAY'].every(t => types.includes(t)), types);
  assert.deepStrictEqual(answers.getPrimaryKeys.rows.map(r => [r.TABLE_NAME, r.COLUMN_NAME, r.KEY_SEQ]),
                         [['parent_k', 'id', 1]]);
  assert.deepStrictEqual(answers.getCrossReference.rows.map(r => [r.PKTABLE_NAME, r.FKTABLE_NAME, r.FKCOLUMN_NAME]),
                         [['parent_k', 'child_k', 'pid']]);
  assert.deepStrictEqual(answers.getFunctions.rows.map(r => [r.FUNCTION_NAME, r.FUNCTION_TYPE]), [['upper', 1]]);
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plexor-hive-metadata-'));
  const { server, host, port } = await startServer(serverPath, sampleDb, folder, ['--dialect', 'hiveserver2']);
  try {
    const client = new hive.HiveClient(TCLIService, T);
    client.on('error', () => {});
    await client.connect({ host, port, options: {} }, new hive.connections.TcpConnection(),
                         new hive.auth.PlainTcpAuthentication({ username: 'hive', password: 'hive' }));
    const session = await client.openSession({ client_protocol: T.TProtocolVersion.HIVE_CLI_SERVICE_PROTOCOL_V10 });
    await checkMetadataCalls(session);
    await session.close();
    await client.close();
  } finally {
    server.kill('SIGTERM');
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log('hive-driver metadata calls: Hive\'s layouts');
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
