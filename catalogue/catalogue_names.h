#pragma once
// The catalogue's tables and columns as the statements name them: GBK bytes, made once on first use
// (thread-safe) and shared by every statement of the program.
#include <QByteArray>

// yiqi: instruments.
struct InstrumentTable
{
    QByteArray table;   // yiqi
    QByteArray number;  // 产品编号
    QByteArray name;    // 产品名称
    QByteArray model;   // 产品型号
    QByteArray maker;   // 产家名称
    QByteArray size;    // 产品规格
    QByteArray params;  // 产品参数
    QByteArray price;   // 产品价格
    QByteArray page;    // 产品网址
    QByteArray picture; // 产品图片
};

// shiji2: reagents.
struct ReagentTable
{
    QByteArray table;         // shiji2
    QByteArray number;        // 产品编号
    QByteArray name;          // 产品名称
    QByteArray alias;         // 产品别名
    QByteArray category;      // 产品类别
    QByteArray cas;           // CAS号
    QByteArray link;          // 链接
    QByteArray picture;       // 图片地址
    QByteArray supplier_page; // 阿拉丁网址
};

// jksj: imported reagents.
struct ImportedTable
{
    QByteArray table;        // jksj
    QByteArray number;       // 产品编号
    QByteArray name;         // 产品名称
    QByteArray english_name; // 英文名称
    QByteArray category;     // 产品类别
    QByteArray item_no;      // 产品货号
    QByteArray size;         // 产品规格
    QByteArray producer;     // 生产商
    QByteArray price;        // 产品价格
    QByteArray link;         // 链接
    QByteArray picture;      // 图片地址
};

// msds: MSDS documents.
struct MsdsTable
{
    QByteArray table;    // msds
    QByteArray id;       // ID
    QByteArray doc_name; // 文档名称
    QByteArray link;     // 链接
};

// news: the headlines of the tickers.
struct NewsTable
{
    QByteArray table; // news
    QByteArray title; // 标题
    QByteArray link;  // 链接
};

// kefu: the service agents.
struct AgentTable
{
    QByteArray table; // kefu
    QByteArray qq;    // 客服QQ
    QByteArray name;  // 客服名称
};

// password: the service passphrase.
struct PasswordTable
{
    QByteArray table;      // password
    QByteArray passphrase; // 客服口令
};

// bug: suggestions and bug reports.
struct FeedbackTable
{
    QByteArray table;    // bug
    QByteArray customer; // 客户姓名
    QByteArray kind;     // 类型
    QByteArray title;    // 标题
    QByteArray content;  // 内容
    QByteArray date;     // 日期
};

struct CatalogueNames
{
    InstrumentTable yiqi;
    ReagentTable shiji2;
    ImportedTable jksj;
    MsdsTable msds;
    NewsTable news;
    AgentTable kefu;
    PasswordTable password;
    FeedbackTable bug;
};

const CatalogueNames& catalogue_names();
