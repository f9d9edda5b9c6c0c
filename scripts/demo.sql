-- Demo database for Orlentis: a small shop with customers, products and orders.
-- Build it with:  sqlite3 demo.db < scripts/demo.sql
-- Deterministic: the same script always gives the same rows.

PRAGMA foreign_keys = ON;

BEGIN;

DROP VIEW IF EXISTS order_summary;
DROP VIEW IF EXISTS order_lines;
DROP TABLE IF EXISTS order_items;
DROP TABLE IF EXISTS orders;
DROP TABLE IF EXISTS products;
DROP TABLE IF EXISTS customers;

CREATE TABLE customers (
    id        INTEGER PRIMARY KEY,
    name      TEXT NOT NULL,
    city      TEXT,
    email     TEXT,
    joined_on TEXT NOT NULL -- ISO date
);

INSERT INTO customers (id, name, city, email, joined_on) VALUES
    (1,  '张伟',                 '北京',      'zhang.wei@example.cn',   '2021-03-14'),
    (2,  'Acme Ltd',             'London',    'orders@acme.example',    '2020-11-02'),
    (3,  '王芳',                 '上海',      'wangfang@example.cn',    '2022-01-09'),
    (4,  'Globex Corporation',   'Springfield', NULL,                   '2019-06-30'),
    (5,  '李娜',                 '杭州',      'li.na@example.cn',       '2022-07-21'),
    (6,  'Initech',              'Austin',    'purchasing@initech.example', '2021-09-01'),
    (7,  '刘洋',                 NULL,        'liuyang@example.cn',     '2023-02-17'),
    (8,  'Umbrella Trading GmbH', 'Hamburg',  'einkauf@umbrella.example', '2020-04-05'),
    (9,  '陈静',                 '广州',      NULL,                     '2021-12-24'),
    (10, 'O''Brien & Sons',      'Dublin',    'hello@obrien.example',   '2022-05-03'),
    (11, '杨磊',                 '成都',      'yanglei@example.cn',     '2023-08-08'),
    (12, 'Northwind Traders',    'Seattle',   'sales@northwind.example', '2018-10-15'),
    (13, '赵敏',                 '南京',      'zhaomin@example.cn',     '2020-02-29'),
    (14, 'Café Lumière',         'Lyon',      'bonjour@lumiere.example', '2022-10-10'),
    (15, '黄晓明',               '深圳',      'hxm@example.cn',         '2021-07-07'),
    (16, 'Stark Industries',     'New York',  'procurement@stark.example', '2019-01-01'),
    (17, '周杰',                 '台北',      NULL,                     '2023-04-01'),
    (18, 'Tanaka Shoji 田中商事', 'Osaka',    'info@tanaka.example',    '2020-08-18'),
    (19, '吴刚',                 '武汉',      'wugang@example.cn',      '2022-03-30'),
    (20, 'Blue Sky Co-op',       NULL,        NULL,                     '2023-11-11'),
    (21, '孙丽',                 '西安',      'sunli@example.cn',       '2021-05-20'),
    (22, 'Wayne Enterprises',    'Gotham',    'accounts@wayne.example', '2018-12-12'),
    (23, '郑成功',               '厦门',      'zcg@example.cn',         '2022-12-01'),
    (24, 'Soylent Foods',        'Chicago',   'buy@soylent.example',    '2020-06-06');

CREATE TABLE products (
    id           INTEGER PRIMARY KEY,
    name         TEXT NOT NULL,
    category     TEXT,
    unit_price   REAL NOT NULL,
    discontinued INTEGER NOT NULL DEFAULT 0 -- 0 or 1
);

INSERT INTO products (id, name, category, unit_price, discontinued) VALUES
    (1,  '龙井茶 250g',             '茶叶 Tea',      88.0,   0),
    (2,  'Pu''er Tea Cake 357g',    '茶叶 Tea',      128.5,  0),
    (3,  '机械键盘',                'Electronics',   459.0,  0),
    (4,  'USB-C Cable 1m',          'Electronics',   19.9,   0),
    (5,  '保温杯 500ml',            'Kitchen',       69.0,   0),
    (6,  'Chef''s Knife 20cm',      'Kitchen',       245.75, 0),
    (7,  '笔记本 A5',               'Stationery',    12.5,   0),
    (8,  'Fountain Pen',            'Stationery',    156.0,  1),
    (9,  '无线鼠标',                'Electronics',   99.0,   0),
    (10, 'Desk Lamp "Lumen"',       'Home',          189.99, 0),
    (11, '丝绸围巾',                'Clothing',      320.0,  0),
    (12, 'Wool Socks (3 pairs)',    'Clothing',      39.95,  0),
    (13, '月饼礼盒',                NULL,            168.0,  1),
    (14, 'Espresso Beans 1kg',      'Coffee',        210.0,  0),
    (15, '竹制砧板',                'Kitchen',       58.8,   0),
    (16, 'Gift Card',               NULL,            100.0,  0);

CREATE TABLE orders (
    id          INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers (id),
    ordered_at  TEXT NOT NULL, -- ISO date and time
    status      TEXT NOT NULL, -- shipped, pending or cancelled
    shipped_on  TEXT,          -- ISO date, NULL until shipped
    note        TEXT
);

-- 360 orders over two years, spread over every customer.
WITH RECURSIVE n(i) AS (
    SELECT 1
    UNION ALL
    SELECT i + 1 FROM n WHERE i < 360
),
generated AS (
    SELECT
        i AS id,
        (i * 17) % 24 + 1 AS customer_id,
        datetime('2023-01-01 08:00:00', '+' || (i * 2) || ' days',
                 '+' || ((i * 37) % 600) || ' minutes') AS ordered_at,
        CASE
            WHEN i % 29 = 0 THEN 'cancelled'
            WHEN i > 340 THEN 'pending'
            ELSE 'shipped'
        END AS status
    FROM n
)
INSERT INTO orders (id, customer_id, ordered_at, status, shipped_on, note)
SELECT
    id,
    customer_id,
    ordered_at,
    status,
    CASE WHEN status = 'shipped' THEN date(ordered_at, '+' || (1 + id % 4) || ' days') END,
    CASE id % 11
        WHEN 0 THEN '请在工作日送货'
        WHEN 5 THEN 'Leave at reception'
        WHEN 7 THEN '礼品包装 / gift wrap'
    END
FROM generated;

CREATE TABLE order_items (
    order_id   INTEGER NOT NULL REFERENCES orders (id),
    line_no    INTEGER NOT NULL,
    product_id INTEGER NOT NULL REFERENCES products (id),
    quantity   INTEGER NOT NULL,
    unit_price REAL NOT NULL, -- the price when ordered
    PRIMARY KEY (order_id, line_no)
);

-- One to three lines an order.
WITH RECURSIVE line(no) AS (
    SELECT 1
    UNION ALL
    SELECT no + 1 FROM line WHERE no < 3
)
INSERT INTO order_items (order_id, line_no, product_id, quantity, unit_price)
SELECT
    o.id,
    line.no,
    p.id,
    1 + (o.id * line.no) % 5,
    CASE WHEN o.id % 13 = 0 THEN round(p.unit_price * 0.9, 2) ELSE p.unit_price END
FROM orders AS o
JOIN line ON line.no <= 1 + o.id % 3
JOIN products AS p ON p.id = (o.id * 7 + line.no * 5) % 16 + 1
ORDER BY o.id, line.no;

-- Every order line with its customer and product.
CREATE VIEW order_lines AS
SELECT
    o.id AS order_id,
    o.ordered_at,
    c.name AS customer,
    p.name AS product,
    i.quantity,
    i.unit_price,
    round(i.quantity * i.unit_price, 2) AS amount
FROM order_items AS i
JOIN orders AS o ON o.id = i.order_id
JOIN customers AS c ON c.id = o.customer_id
JOIN products AS p ON p.id = i.product_id;

-- One row an order: who ordered, where it goes, how many items and the total.
CREATE VIEW order_summary AS
SELECT
    o.id AS order_id,
    date(o.ordered_at) AS order_date,
    c.name AS customer,
    c.city,
    o.status,
    o.shipped_on,
    count(*) AS lines,
    sum(i.quantity) AS items,
    round(sum(i.quantity * i.unit_price), 2) AS total,
    o.note
FROM orders AS o
JOIN customers AS c ON c.id = o.customer_id
JOIN order_items AS i ON i.order_id = o.id
GROUP BY o.id
ORDER BY o.id;

COMMIT;
