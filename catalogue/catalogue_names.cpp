/*
 * Turns UTF-16 literals of the Chinese column names into GBK bytes and hands out the finished set
 * by const reference.
 */
#include "catalogue_names.h"

#include "gbk.h"

namespace {
QByteArray gbk(const char16_t* text)
{
    return unicode_to_gbk(QString::fromUtf16(text));
}

CatalogueNames make_names()
{
    CatalogueNames n;
    // Values meet the struct's fields by position alone, and all are QByteArray: a swapped pair
    // still compiles but names the wrong column.
    n.yiqi = {"yiqi",           gbk(u"产品编号"), gbk(u"产品名称"), gbk(u"产品型号"), gbk(u"产家名称"),
              gbk(u"产品规格"), gbk(u"产品参数"), gbk(u"产品价格"), gbk(u"产品网址"), gbk(u"产品图片")};
    n.shiji2 = {"shiji2",      gbk(u"产品编号"), gbk(u"产品名称"), gbk(u"产品别名"),  gbk(u"产品类别"),
                gbk(u"CAS号"), gbk(u"链接"),     gbk(u"图片地址"), gbk(u"阿拉丁网址")};
    n.jksj = {"jksj",           gbk(u"产品编号"), gbk(u"产品名称"), gbk(u"英文名称"),
              gbk(u"产品类别"), gbk(u"产品货号"), gbk(u"产品规格"), gbk(u"生产商"),
              gbk(u"产品价格"), gbk(u"链接"),     gbk(u"图片地址")};
    // ASCII names such as "ID" have the same bytes in GBK, so they skip gbk().
    n.msds = {"msds", "ID", gbk(u"文档名称"), gbk(u"链接")};
    n.news = {"news", gbk(u"标题"), gbk(u"链接")};
    n.kefu = {"kefu", gbk(u"客服QQ"), gbk(u"客服名称")};
    n.password = {"password", gbk(u"客服口令")};
    n.bug = {"bug", gbk(u"客户姓名"), gbk(u"类型"), gbk(u"标题"), gbk(u"内容"), gbk(u"日期")};
    return n;
}
} // namespace

const CatalogueNames& catalogue_names()
{
    static const CatalogueNames names = make_names();
    return names;
}
