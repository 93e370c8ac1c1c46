-- A small demo catalogue. Loaded over a utf8mb4 connection into the gbk tables.
SET NAMES utf8mb4;

INSERT INTO yiqi (产品名称, 产品型号, 产家名称, 产品规格, 产品参数, 产品价格, 产品网址, 产品图片) VALUES
('电子天平', 'FA2004', '上海精科', '200g/0.1mg', '称量范围0-200g，可读性0.1mg', 5800, 'http://127.0.0.1:18080/pages/balance.html', 'http://127.0.0.1:18080/pictures/balance.png'),
('电子天平', 'JA5003', '上海舜宇恒平', '500g/1mg', '称量范围0-500g，可读性1mg', 2600, 'http://127.0.0.1:18080/pages/balance2.html', 'http://127.0.0.1:18080/pictures/balance2.png'),
('酸度计', 'PHS-3C', '上海雷磁', '0-14pH', '精度±0.01pH', 1450, 'http://127.0.0.1:18080/pages/ph.html', 'http://127.0.0.1:18080/pictures/ph.png'),
('恒温水浴锅', 'HH-4', '金坛荣华', '四孔', '控温范围室温+5～100℃', 680, 'http://127.0.0.1:18080/pages/bath.html', ''),
('紫外可见分光光度计', 'UV-1800', '上海美谱达', '190-1100nm', '带宽2nm，波长准确度±0.5nm', 21800, 'http://127.0.0.1:18080/pages/uv.html', 'http://127.0.0.1:18080/pictures/uv.png'),
('磁力搅拌器', '85-2', '常州国华', '单头', '转速0-2400r/min', 320, 'http://127.0.0.1:18080/pages/stirrer.html', ''),
('离心机', 'TD5A', '湖南湘仪', '5000r/min', '容量8×50ml', 3980, 'http://127.0.0.1:18080/pages/centrifuge.html', 'http://127.0.0.1:18080/pictures/centrifuge.png'),
('电热鼓风干燥箱', 'DHG-9070A', '上海一恒', '70L', '控温范围RT+10～250℃', 4200, 'http://127.0.0.1:18080/pages/oven.html', '');

INSERT INTO shiji2 (产品名称, 产品别名, 产品类别, CAS号, 链接, 图片地址, 阿拉丁网址) VALUES
('无水乙醇', '乙醇；酒精', '有机溶剂', '64-17-5', 'http://127.0.0.1:18080/pages/ethanol.html', 'http://127.0.0.1:18080/pictures/ethanol.png', 'http://127.0.0.1:18080/pages/ethanol-supplier.html'),
('氯化钠', '食盐', '无机盐', '7647-14-5', 'http://127.0.0.1:18080/pages/nacl.html', 'http://127.0.0.1:18080/pictures/nacl.png', 'http://127.0.0.1:18080/pages/nacl-supplier.html'),
('丙酮', '二甲基酮', '有机溶剂', '67-64-1', 'http://127.0.0.1:18080/pages/acetone.html', 'http://127.0.0.1:18080/pictures/acetone.png', 'http://127.0.0.1:18080/pages/acetone-supplier.html'),
('五水硫酸铜', '胆矾；蓝矾', '无机盐', '7758-98-7', 'http://127.0.0.1:18080/pages/cuso4.html', 'http://127.0.0.1:18080/pictures/cuso4.png', 'http://127.0.0.1:18080/pages/cuso4-supplier.html'),
('甲苯', '甲基苯', '有机溶剂', '108-88-3', 'http://127.0.0.1:18080/pages/toluene.html', 'http://127.0.0.1:18080/pictures/toluene.png', 'http://127.0.0.1:18080/pages/toluene-supplier.html'),
('乙酸乙酯', '醋酸乙酯', '有机溶剂', '141-78-6', 'http://127.0.0.1:18080/pages/etoac.html', '', ''),
('乙二醇', '甘醇', '有机溶剂', '107-21-1', 'http://127.0.0.1:18080/pages/glycol.html', '', ''),
('冰乙酸', '冰醋酸', '有机酸', '64-19-7', 'http://127.0.0.1:18080/pages/acetic.html', '', ''),
('乙醚', '二乙醚', '有机溶剂', '60-29-7', 'http://127.0.0.1:18080/pages/ether.html', '', '');

INSERT INTO jksj (产品名称, 英文名称, 产品类别, 产品货号, 产品规格, 生产商, 产品价格, 链接, 图片地址) VALUES
('乙腈', 'Acetonitrile', 'HPLC溶剂', 'A998-4', '4L', 'Fisher', '860.00元', 'http://127.0.0.1:18080/pages/acn.html', 'http://127.0.0.1:18080/pictures/acn.png'),
('甲醇', 'Methanol', 'HPLC溶剂', 'A452-4', '4L', 'Fisher', '520.00元', 'http://127.0.0.1:18080/pages/meoh.html', 'http://127.0.0.1:18080/pictures/meoh.png'),
('正己烷', 'n-Hexane', 'HPLC溶剂', 'H302-4', '4L', 'Fisher', '640.00元', 'http://127.0.0.1:18080/pages/hexane.html', 'http://127.0.0.1:18080/pictures/hexane.png'),
('二氯甲烷', 'Dichloromethane', 'HPLC溶剂', 'D143-4', '4L', 'Fisher', '590.00元', 'http://127.0.0.1:18080/pages/dcm.html', ''),
('四氢呋喃', 'Tetrahydrofuran', 'HPLC溶剂', 'T425-4', '4L', 'Fisher', '780.00元', 'http://127.0.0.1:18080/pages/thf.html', ''),
('异丙醇', '2-Propanol', 'HPLC溶剂', 'A451-4', '4L', 'Fisher', '450.00元', 'http://127.0.0.1:18080/pages/ipa.html', '');

INSERT INTO msds (文档名称, 链接) VALUES
('丙酮MSDS', 'http://127.0.0.1:18080/msds/acetone.html'),
('无水乙醇MSDS', 'http://127.0.0.1:18080/msds/ethanol.html'),
('氯化钠MSDS', 'http://127.0.0.1:18080/msds/nacl.html'),
('五水硫酸铜MSDS', 'http://127.0.0.1:18080/msds/cuso4.html'),
('甲苯MSDS', 'http://127.0.0.1:18080/msds/toluene.html'),
('乙腈MSDS', 'http://127.0.0.1:18080/msds/acn.html'),
('甲醇MSDS', 'http://127.0.0.1:18080/msds/meoh.html'),
('正己烷MSDS', 'http://127.0.0.1:18080/msds/hexane.html');

INSERT INTO news (标题, 链接) VALUES
('新品上市：紫外可见分光光度计UV-1800', 'http://127.0.0.1:18080/news/1.html'),
('年终促销：电子天平全线九折', 'http://127.0.0.1:18080/news/2.html'),
('MSDS文档库已更新', 'http://127.0.0.1:18080/news/3.html'),
('进口HPLC溶剂到货：乙腈、甲醇、正己烷', 'http://127.0.0.1:18080/news/4.html');

-- The demo web server answers 10001 and 10003 as online (scripts/demo/run).
INSERT INTO kefu (客服QQ, 客服名称) VALUES
('10001', '客服小王'), ('10002', '客服小李'), ('10003', '客服小赵'), ('10004', '客服小陈');

-- The customer-service passphrase of the demo.
INSERT INTO password (客服口令) VALUES ('demo-kefu');
