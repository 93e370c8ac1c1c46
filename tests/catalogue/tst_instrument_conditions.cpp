// The custom conditions of the instrument search without widgets or server: the fixed lists that
// alone give names, operators and connectives, the list item texts, the condition text in list
// order with quoted values, and the statement.
#include "gbk.h"
#include "instrument_conditions.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Turns the texts of the search lists into enum values and checks what the condition functions
// build from them: the text shown in the list, the GBK bytes of the SQL condition and the whole
// statement. Expected results are written out as literal strings, so a changed blank or quote
// fails a test. The refusal tests take the other side: an unknown text gives no value, and a
// column or value that cannot be used gives an empty statement. No test depends on state left by
// another.
class TestInstrumentConditions : public QObject
{
    Q_OBJECT

    static QByteArray g(const QString& text) { return unicode_to_gbk(text); }

private Q_SLOTS:
    // The sql column begins with a blank because the condition is appended directly to the text
    // before it, while the item column has none. Both keep the connective even for a single
    // condition.
    void item_and_sql_data()
    {
        QTest::addColumn<QString>("connector");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("or price") << u"或者"_s << u"产品价格"_s << u">"_s << u"100"_s
                                  << u"or 产品价格 > '100'"_s
                                  << QByteArray(" or " + g(u"产品价格"_s) + " > '100'");
        QTest::newRow("and model") << u"并且"_s << u"产品型号"_s << u"="_s << u"A1"_s
                                   << u"and 产品型号 = 'A1'"_s
                                   << QByteArray(" and " + g(u"产品型号"_s) + " = 'A1'");
        QTest::newRow("quote as typed in the item, escaped in the statement")
            << u"并且"_s << u"产家名称"_s << u"="_s << u"O'Brien"_s << u"and 产家名称 = 'O'Brien'"_s
            << QByteArray(" and " + g(u"产家名称"_s) + " = 'O\\'Brien'");
        // The value typed is a backslash, a quote and then SQL text. Each of the first two gets
        // its own backslash, so three backslashes stand before the quote and the literal closes
        // only at the last quote.
        QTest::newRow("backslash and quote")
            << u"或者"_s << u"产品规格"_s << u"="_s << u"\\' or 1=1 -- "_s
            << u"or 产品规格 = '\\' or 1=1 -- '"_s
            << QByteArray(" or " + g(u"产品规格"_s) + " = '\\\\\\' or 1=1 -- '");
        // The second byte of this character equals an ASCII backslash. Escaping that went byte by
        // byte would double it and break the character, so the expected bytes are the plain GBK
        // form.
        QTest::newRow("GBK trail byte 0x5C stays whole")
            << u"并且"_s << u"产品规格"_s << u"="_s << u"錦"_s << u"and 产品规格 = '錦'"_s
            << QByteArray(" and " + g(u"产品规格"_s) + " = '" + g(u"錦"_s) + "'");
        QTest::newRow("price at most")
            << u"并且"_s << u"产品价格"_s << u"<="_s << u"12.5"_s << u"and 产品价格 <= '12.5'"_s
            << QByteArray(" and " + g(u"产品价格"_s) + " <= '12.5'");
    }

    void item_and_sql()
    {
        QFETCH(QString, connector);
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, item);
        QFETCH(QByteArray, sql);
        // The three lookups give optionals; they must be checked before the dereference below, as
        // an unlisted text leaves them empty.
        const auto c = connector_from_item(connector);
        const auto f = field_from_item(field);
        const auto o = operator_from_text(op);
        QVERIFY(c && f && o);
        const CustomCondition cond{*c, *f, *o, value};
        QCOMPARE(condition_item_text(cond), item);
        QCOMPARE(extra_conditions_sql({cond}), sql);
    }

    void conditions_in_list_order_without_parentheses()
    {
        // Added first an or-condition on the price, then an and-condition on the model: the newer
        // one is on top and comes first.
        const std::vector<CustomCondition> conditions{
            {ConditionConnector::And, ConditionField::Model, ConditionOperator::Equal, u"A1"_s},
            {ConditionConnector::Or, ConditionField::Price, ConditionOperator::Greater, u"100"_s},
        };
        // Without parentheses SQL binds "and" tighter than "or": a row matches when name and model
        // both fit, or when the price alone is above 100.
        const QByteArray statement = instrument_search_statement(g(u"产品名称"_s), u"天平"_s, conditions);
        QCOMPARE(statement,
                 QByteArray("select * from yiqi where " + g(u"产品名称"_s) + " like '%" + g(u"天平"_s) +
                            "%' and " + g(u"产品型号"_s) + " = 'A1' or " + g(u"产品价格"_s) + " > '100'"));
        // No conditions add no bytes, so the statement then ends after the like pattern.
        QCOMPARE(extra_conditions_sql({}), QByteArray());
    }

    void search_columns_only_from_the_kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::newRow("name") << u"按产品名称查找"_s << u"产品名称"_s;
        QTest::newRow("model") << u"按产品型号查找"_s << u"产品型号"_s;
        QTest::newRow("manufacturer") << u"按产家名称查找"_s << u"产家名称"_s;
        QTest::newRow("no item") << QString() << QString();
        QTest::newRow("other text") << u"产品名称 or 1=1"_s << QString();
    }

    // Column and statement are empty together: a kind without a column must never lead to a search
    // over some default column.
    void search_columns_only_from_the_kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        const QByteArray c = instrument_search_column(kind);
        QCOMPARE(c, g(column));
        const QByteArray statement = instrument_search_statement(c, u"x"_s, {});
        QCOMPARE(statement.isEmpty(), column.isEmpty());
        // A column that is no search column gives no statement either.
        QVERIFY(instrument_search_statement(g(u"产品网址"_s), u"x"_s, {}).isEmpty());
        // Containing a valid column name is not enough, the whole text has to be one.
        QVERIFY(instrument_search_statement("1=1 or " + g(u"产品名称"_s), u"x"_s, {}).isEmpty());
    }

    void texts_gbk_cannot_hold_give_no_statement()
    {
        const QByteArray name = g(u"产品名称"_s);
        // The emoji has no GBK form. The other condition holds a typed question mark, an ordinary
        // character that must not be mistaken for a failed conversion.
        const CustomCondition lossy{ConditionConnector::Or, ConditionField::Model, ConditionOperator::Equal,
                                    u"A\U0001F600"_s};
        const CustomCondition held{ConditionConnector::And, ConditionField::Model, ConditionOperator::Equal,
                                   u"A?"_s};
        QVERIFY(instrument_search_statement(name, u"\u00BF"_s, {}).isEmpty());
        // One value that cannot be converted empties the whole statement, even behind a good
        // condition. Leaving out just that condition would run a different search from the one
        // shown in the list.
        QVERIFY(instrument_search_statement(name, u"x"_s, {held, lossy}).isEmpty());
        QVERIFY(!instrument_search_statement(name, u"x?"_s, {held}).isEmpty());
    }

    void fixed_lists()
    {
        QCOMPARE(instrument_search_kinds(),
                 (QStringList{u"按产品名称查找"_s, u"按产品型号查找"_s, u"按产家名称查找"_s}));
        QCOMPARE(connector_items(), (QStringList{u"并且"_s, u"或者"_s}));
        QCOMPARE(condition_field_items(),
                 (QStringList{u"产品价格"_s, u"产品型号"_s, u"产家名称"_s, u"产品规格"_s}));
        // The initial list has ">" before "<", the price list below has them the other way round.
        // The two orders are fixed separately, so neither can be derived from the other.
        QCOMPARE(initial_operator_items(), (QStringList{u"="_s, u">"_s, u"<"_s, u"<="_s, u">="_s}));
        QStringList price;
        for (ConditionOperator op : operators_for_field(ConditionField::Price))
            price << operator_text(op);
        QCOMPARE(price, (QStringList{u"="_s, u"<"_s, u">"_s, u"<="_s, u">="_s}));
        for (ConditionField f : {ConditionField::Model, ConditionField::Maker, ConditionField::Size}) {
            QCOMPARE(operators_for_field(f).size(), size_t(1));
            QCOMPARE(operator_text(operators_for_field(f)[0]), u"="_s);
            QVERIFY(!field_takes_decimal(f));
        }
        QVERIFY(field_takes_decimal(ConditionField::Price));
        // Texts outside the lists are refused.
        QVERIFY(!connector_from_item(u"and"_s));
        // The match is exact: a trailing blank is enough for a refusal.
        QVERIFY(!connector_from_item(u"或者 "_s));
        QVERIFY(!field_from_item(u"产品网址"_s));
        QVERIFY(!operator_from_text(u"<>"_s));
        QVERIFY(!operator_from_text(u"= 1 or 1"_s));
    }
};

QTEST_MAIN(TestInstrumentConditions)
#include "tst_instrument_conditions.moc"
