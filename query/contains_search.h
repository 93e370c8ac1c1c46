#pragma once
// The search of the reagent, imported-reagent and MSDS windows: the rows of one table whose chosen
// column contains the keyword as typed.
#include "search_plan.h"

#include <QByteArray>
#include <QString>

// The plan without its reader: blank when the keyword is blank once trimmed; otherwise the statement
// "select * from TABLE where COLUMN like LITERAL" followed by `tail`, the keyword entering only as the
// escaped LIKE literal, or no statement (nothing can match) when GBK cannot hold the keyword.
SearchPlan contains_search_plan(const QString& keyword, const QByteArray& table, const QByteArray& column,
                                const QByteArray& tail = {});
