/*
 * Builds the SQL text for whole-row reads and writes from a schema's columns. The order of
 * columns_ ties this text to bindAll and read in the header: the column at index i is bound as
 * parameter i + 1 and read back from result column i. Names are quoted into the text and record
 * values are left as numbered parameters. Changing the order or numbering in one place therefore
 * puts values into the wrong columns.
 */
#include "storage/RecordBinding.h"

#include <spdlog/fmt/fmt.h>

namespace pravelo::storage {

// Doubles a quote inside the name, as SQL requires: a"b becomes "a""b".
std::string quoteIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

namespace {

const char *typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer: return "INTEGER";
    case ColumnType::Real: return "REAL";
    case ColumnType::Text: return "TEXT";
    }
    return "";
}

std::string joined(const std::vector<ColumnDefinition> &columns, std::string_view suffix)
{
    std::string text;
    for (const ColumnDefinition &column : columns) {
        // Empty text marks the first column; a quoted name is at least two characters long, so the
        // test holds from the second column on.
        if (!text.empty())
            text += ", ";
        text += quoteIdentifier(column.name);
        text += suffix;
    }
    return text;
}

// The caller must bind the key to `parameter`: 1 for select and delete, the number after the last
// column for update.
std::string whereClause(std::string_view column, int parameter)
{
    return fmt::format(" WHERE {} = ?{}", quoteIdentifier(column), parameter);
}

} // namespace

// An integer column named bold gives "bold" INTEGER. The time default has six decimals because
// builtAt_ is kept in microseconds.
std::string TableSchema::definitionOf(const ColumnDefinition &column) const
{
    std::string definition = quoteIdentifier(column.name) + " " + typeName(column.type);
    if (!column.constraint.empty())
        definition += " " + column.constraint;
    // A default cannot be a bound parameter; this one is a number the code made itself.
    if (column.hasTimeDefault)
        definition += fmt::format(" DEFAULT {:.6f}", toSeconds(builtAt_));
    return definition;
}

std::string TableSchema::createSql(std::string_view table) const
{
    std::string definitions;
    for (const ColumnDefinition &column : columns_) {
        if (!definitions.empty())
            definitions += ", ";
        definitions += definitionOf(column);
    }
    return fmt::format("CREATE TABLE {} ({})", quoteIdentifier(table), definitions);
}

std::string TableSchema::addColumnSql(std::string_view table, const ColumnDefinition &column) const
{
    return fmt::format("ALTER TABLE {} ADD COLUMN {}", quoteIdentifier(table), definitionOf(column));
}

std::string TableSchema::columnList() const { return joined(columns_, ""); }

// SQLite numbers parameters from 1, so three columns give ?1, ?2, ?3.
std::string TableSchema::insertSql(std::string_view table, bool orReplace) const
{
    std::string parameters;
    for (std::size_t i = 1; i <= columns_.size(); ++i)
        parameters += fmt::format("{}?{}", i > 1 ? ", " : "", i);
    return fmt::format("INSERT {}INTO {} ({}) VALUES ({})", orReplace ? "OR REPLACE " : "", quoteIdentifier(table),
                       columnList(), parameters);
}

// For the 11 columns of the common row the assignments take ?1 to ?11 and the key takes ?12, which
// is where updateRows binds it.
std::string TableSchema::updateSql(std::string_view table, std::string_view whereColumn) const
{
    std::string assignments;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        assignments += fmt::format("{}{} = ?{}", i > 0 ? ", " : "", quoteIdentifier(columns_[i].name), i + 1);
    return fmt::format("UPDATE {} SET {}{}", quoteIdentifier(table), assignments,
                       whereClause(whereColumn, static_cast<int>(columns_.size()) + 1));
}

// Without `whereColumn` there is no ?1, and selectRows then binds no key. `tail` goes in unquoted.
std::string TableSchema::selectSql(std::string_view table, std::string_view whereColumn, std::string_view tail) const
{
    std::string sql = fmt::format("SELECT {} FROM {}", columnList(), quoteIdentifier(table));
    if (!whereColumn.empty())
        sql += whereClause(whereColumn, 1);
    if (!tail.empty())
        sql += fmt::format(" {}", tail);
    return sql;
}

std::string deleteSql(std::string_view table, std::string_view whereColumn)
{
    return fmt::format("DELETE FROM {}{}", quoteIdentifier(table), whereClause(whereColumn, 1));
}

// The statement remembers a failed prepare or bind, so the result of run covers all three steps.
Status deleteRows(Session &session, std::string_view table, std::string_view whereColumn, const Value &key)
{
    Statement statement = session.prepare(deleteSql(table, whereColumn));
    statement.bind(1, key);
    return statement.run();
}

} // namespace pravelo::storage
