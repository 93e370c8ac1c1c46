#include "news_loader.h"

#include "catalogue_names.h"
#include "db.h"

NewsList load_news()
{
    const NewsTable& t = catalogue_names().news;
    ResultSet rs = db_fetch_result(db_execute("select * from " + t.table));
    const qint64 n = db_row_count(rs);
    const DbColumn title = db_column(rs, t.title);
    const DbColumn link = db_column(rs, t.link);
    NewsList list;
    list.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        list.push_back(NewsItem{db_read_text(rs, title), db_read_text(rs, link)});
        db_next_row(rs);
    }
    db_free_result(rs);
    return list;
}
