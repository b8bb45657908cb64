-- The sample database of vendrel-testserver: the README's examples and the
-- tests run against it. Column types are Hive's; the server reads them back
-- from these declarations. Complex types are written as quoted type names
-- because SQLite's grammar has no angle brackets.

CREATE TABLE all_types (
    id INT,
    c_boolean BOOLEAN,
    c_tinyint TINYINT,
    c_smallint SMALLINT,
    c_int INT,
    c_bigint BIGINT,
    c_float FLOAT,
    c_double DOUBLE,
    c_decimal DECIMAL(10,2),
    c_string STRING,
    c_varchar VARCHAR(20),
    c_char CHAR(5),
    c_date DATE,
    c_timestamp TIMESTAMP,
    c_binary BINARY,
    c_array "ARRAY<INT>",
    c_map "MAP<STRING,INT>",
    c_struct "STRUCT<a:INT,b:STRING>"
);

INSERT INTO all_types VALUES
    (1, 1, 127, 32767, 2147483647, 9223372036854775807, 1.5, 3.141592653589793, 12345678.91,
     'plain text', 'varchar text', 'abc', '2024-02-29', '2024-02-29 13:45:59.123456789', X'00FF7F80',
     '[1,2,3]', '{"k":1}', '{"a":1,"b":"x"}'),
    (2, 0, -128, -32768, -2147483648, -9223372036854775808, -0.25, -1e-300, -0.01,
     'Grüße, 東京 ✓ 😀', 'ñandú', 'xyz', '1970-01-01', '1970-01-01 00:00:00', X'',
     '[]', '{}', '{"a":null,"b":""}'),
    (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, NULL),
    (4, 1, 0, 0, 0, 0, 0, 0, 0,
     '', '', '', '9999-12-31', '9999-12-31 23:59:59.999999999', X'41',
     '[null]', '{"n":null}', '{"a":0,"b":null}');

-- The web shop's orders, as the sample catalog describes the "sales" source.
CREATE TABLE orders (
    order_id BIGINT,
    customer STRING,
    amount DECIMAL(10,2),
    ordered_on DATE,
    shipped_at TIMESTAMP,
    paid BOOLEAN,
    tags "ARRAY<STRING>"
);

INSERT INTO orders VALUES
    (1001, 'Ada Lovelace', 129.90, '2024-03-01', '2024-03-02 09:15:00', 1, '["books"]'),
    (1002, 'Alan Turing', 15.00, '2024-03-03', NULL, 0, '[]'),
    (1003, 'Grace Hopper', 2500.50, '2024-03-05', '2024-03-06 17:40:12.5', 1, '["hardware","express"]');
