/*
 * Turns the choices and texts of the instrument search into one SQL statement. Constant tables
 * pair each item shown to the user with an enum value, an operator or a column, and lookups in
 * both directions go through find_entry, where a text without an entry gives an empty result or
 * none. instrument_search_statement checks the column, the keyword and the condition values first,
 * then joins the quoted keyword with the output of extra_conditions_sql.
 */
#include "instrument_conditions.h"

#include "catalogue_names.h"
#include "db.h"
#include "gbk.h"

#include <array>
#include <utility>
#include <vector>

namespace {
struct FieldEntry
{
    ConditionField field;
    const char16_t* name;
    // A pointer to member rather than the name itself: the table stays constexpr, and column_of
    // reads the name from catalogue_names() at each call.
    QByteArray InstrumentTable::*column;
};
// The order of the entries is the order in which condition_field_items lists them.
constexpr std::array<FieldEntry, 4> fields{{
    {ConditionField::Price, u"产品价格", &InstrumentTable::price},
    {ConditionField::Model, u"产品型号", &InstrumentTable::model},
    {ConditionField::Maker, u"产家名称", &InstrumentTable::maker},
    {ConditionField::Size, u"产品规格", &InstrumentTable::size},
}};

struct OperatorEntry
{
    ConditionOperator op;
    const char* text;
};
constexpr std::array<OperatorEntry, 5> operators{{
    {ConditionOperator::Equal, "="},
    {ConditionOperator::Less, "<"},
    {ConditionOperator::Greater, ">"},
    {ConditionOperator::LessOrEqual, "<="},
    {ConditionOperator::GreaterOrEqual, ">="},
}};

struct KindEntry
{
    const char16_t* item;
    QByteArray InstrumentTable::*column;
};
constexpr std::array<KindEntry, 3> kinds{{
    {u"按产品名称查找", &InstrumentTable::name},
    {u"按产品型号查找", &InstrumentTable::model},
    {u"按产家名称查找", &InstrumentTable::maker},
}};

QString u16(const char16_t* text)
{
    return QString::fromUtf16(text);
}

const QByteArray& column_of(QByteArray InstrumentTable::*column)
{
    return catalogue_names().yiqi.*column;
}

// The first entry of `table` that `match` accepts; null when none does.
template <typename Entry, size_t N, typename Match>
const Entry* find_entry(const std::array<Entry, N>& table, Match match)
{
    // The result points into the table, so it is valid only as long as the table; the tables here
    // are namespace constants.
    for (const Entry& e : table)
        if (match(e))
            return &e;
    return nullptr;
}
} // namespace

QStringList instrument_search_kinds()
{
    QStringList l;
    for (const KindEntry& k : kinds)
        l << u16(k.item);
    return l;
}

QByteArray instrument_search_column(const QString& kind_text)
{
    const KindEntry* k = find_entry(kinds, [&](const KindEntry& e) { return kind_text == u16(e.item); });
    // The empty column of an unknown kind is refused later by instrument_search_statement, so no
    // statement comes of it.
    return k ? column_of(k->column) : QByteArray();
}

QStringList connector_items()
{
    return {QStringLiteral("并且"), QStringLiteral("或者")};
}

std::optional<ConditionConnector> connector_from_item(const QString& item)
{
    if (item == QStringLiteral("或者"))
        return ConditionConnector::Or;
    if (item == QStringLiteral("并且"))
        return ConditionConnector::And;
    return std::nullopt;
}

QByteArray connector_word(ConditionConnector connector)
{
    return connector == ConditionConnector::Or ? QByteArrayLiteral("or") : QByteArrayLiteral("and");
}

QStringList condition_field_items()
{
    QStringList l;
    for (const FieldEntry& f : fields)
        l << u16(f.name);
    return l;
}

std::optional<ConditionField> field_from_item(const QString& item)
{
    if (const FieldEntry* f = find_entry(fields, [&](const FieldEntry& e) { return item == u16(e.name); }))
        return f->field;
    return std::nullopt;
}

QString field_name(ConditionField field)
{
    const FieldEntry* f = find_entry(fields, [&](const FieldEntry& e) { return e.field == field; });
    return f ? u16(f->name) : QString();
}

QByteArray field_column(ConditionField field)
{
    const FieldEntry* f = find_entry(fields, [&](const FieldEntry& e) { return e.field == field; });
    return f ? column_of(f->column) : QByteArray();
}

QStringList initial_operator_items()
{
    return {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("<="),
            QStringLiteral(">=")};
}

std::vector<ConditionOperator> operators_for_field(ConditionField field)
{
    // The order here is separate from that of initial_operator_items, which puts ">" before "<".
    if (field == ConditionField::Price)
        return {ConditionOperator::Equal, ConditionOperator::Less, ConditionOperator::Greater,
                ConditionOperator::LessOrEqual, ConditionOperator::GreaterOrEqual};
    return {ConditionOperator::Equal};
}

QString operator_text(ConditionOperator op)
{
    const OperatorEntry* o = find_entry(operators, [&](const OperatorEntry& e) { return e.op == op; });
    return o ? QString::fromLatin1(o->text) : QString();
}

std::optional<ConditionOperator> operator_from_text(const QString& text)
{
    if (const OperatorEntry* o =
            find_entry(operators, [&](const OperatorEntry& e) { return text == QLatin1StringView(e.text); }))
        return o->op;
    return std::nullopt;
}

bool field_takes_decimal(ConditionField field)
{
    return field == ConditionField::Price;
}

QString condition_item_text(const CustomCondition& condition)
{
    // For display only: the value stands between the quotes unescaped, whereas
    // extra_conditions_sql quotes it with db_quote.
    return QString::fromLatin1(connector_word(condition.connector)) + u' ' + field_name(condition.field) +
           u' ' + operator_text(condition.op) + QStringLiteral(" '") + condition.value + u'\'';
}

QByteArray extra_conditions_sql(const std::vector<CustomCondition>& conditions)
{
    QByteArray sql;
    for (const CustomCondition& c : conditions) {
        // The leading blank lets the result be appended straight after the LIKE literal or the
        // previous condition.
        sql += ' ';
        sql += connector_word(c.connector);
        sql += ' ';
        sql += field_column(c.field);
        sql += ' ';
        sql += operator_text(c.op).toLatin1();
        sql += ' ';
        // A price is quoted like any other value, as in " or 产品价格 > '100'". unicode_to_gbk does
        // not report a character it cannot convert, so the strict check has to come before this
        // call, as in instrument_search_statement.
        sql += db_quote(unicode_to_gbk(c.value));
    }
    return sql;
}

QByteArray instrument_search_statement(const QByteArray& column, const QString& keyword,
                                       const std::vector<CustomCondition>& conditions)
{
    bool known = false;
    for (const KindEntry& k : kinds)
        known = known || column == column_of(k.column);
    // The empty test is needed besides the lookup, since an empty name in the catalogue names
    // would match an empty column.
    if (!known || column.isEmpty())
        return {};
    // A keyword or value with a character that GBK cannot hold would be searched with "?" in its
    // place: such a search has no statement and finds nothing.
    if (!unicode_to_gbk_strict(keyword))
        return {};
    for (const CustomCondition& c : conditions)
        if (!unicode_to_gbk_strict(c.value))
            return {};
    // With conditions "or 产品价格 > '100'" and "and 产家名称 = 'A'", the where clause reads: keyword
    // match, or both conditions together. A row that matches the keyword is therefore found
    // whatever its price or maker.
    return "select * from " + catalogue_names().yiqi.table + " where " + column +
           QByteArrayLiteral(" like ") + db_like_contains(unicode_to_gbk(keyword)) +
           extra_conditions_sql(conditions);
}
