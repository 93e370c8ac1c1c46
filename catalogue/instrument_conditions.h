#pragma once
// The instrument search without widgets: the search kinds, the custom conditions with their fixed
// fields, operators and connectives, the condition text a search appends, and the statement.
//
// Only the fixed lists below ever reach a statement as names, operators or connectives: a text
// taken from a control is looked up in them and refused when it is not there. A condition's value
// and the keyword are outside input and enter a statement only as quoted literals.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

enum class ConditionConnector { And, Or };
enum class ConditionField { Price, Model, Maker, Size };
enum class ConditionOperator { Equal, Less, Greater, LessOrEqual, GreaterOrEqual };

struct CustomCondition
{
    ConditionConnector connector = ConditionConnector::And;
    ConditionField field = ConditionField::Price;
    ConditionOperator op = ConditionOperator::Equal;
    QString value; // as typed, never empty
};

// ---- the fixed lists --------------------------------------------------------------------------
// Items of 组合框_仪器查找: "按产品名称查找", "按产品型号查找", "按产家名称查找".
QStringList instrument_search_kinds();
// The column of a search kind: 产品名称, 产品型号 or 产家名称 (GBK); empty for any other text.
QByteArray instrument_search_column(const QString& kind_text);

// Items of 组合框_andor: "并且", "或者"; "或者" gives or, "并且" and.
QStringList connector_items();
std::optional<ConditionConnector> connector_from_item(const QString& item);
// "and" or "or".
QByteArray connector_word(ConditionConnector connector);

// Items of 组合框_条件名: "产品价格", "产品型号", "产家名称", "产品规格".
QStringList condition_field_items();
std::optional<ConditionField> field_from_item(const QString& item);
QString field_name(ConditionField field);      // the column name, as shown
QByteArray field_column(ConditionField field); // the column name, GBK

// The operator box's items in the window definition: "=", ">", "<", "<=", ">=".
QStringList initial_operator_items();
// The operators a field offers, in order: 产品价格 "=", "<", ">", "<=", ">="; the others "=" only.
std::vector<ConditionOperator> operators_for_field(ConditionField field);
QString operator_text(ConditionOperator op);
std::optional<ConditionOperator> operator_from_text(const QString& text);
// True when the field's value box takes decimal numbers only (产品价格).
bool field_takes_decimal(ConditionField field);

// ---- texts and statements ---------------------------------------------------------------------
// The item of 列表框1: connector, field, operator and the value in single quotes, blank-separated,
// e.g. "or 产品价格 > '100'"; the value as typed.
QString condition_item_text(const CustomCondition& condition);

// For each condition in list order (the top item first): a blank, the connective, a blank, the
// column, a blank, the operator, a blank and the quoted value. Empty for no condition.
QByteArray extra_conditions_sql(const std::vector<CustomCondition>& conditions);

// "select * from yiqi where <column> like '%<keyword>%'" followed by the conditions, unparenthesised
// so that the database's precedence (and before or) groups them. The keyword is used as typed.
// Empty when `column` is not one of the search columns, or when the keyword or a condition's value
// holds a character that GBK cannot hold.
QByteArray instrument_search_statement(const QByteArray& column, const QString& keyword,
                                       const std::vector<CustomCondition>& conditions);
