/*
 * Loads the country rows and keeps the state of a multiple choice in which row 0 means no
 * restriction. One list of flags tells which rows are chosen and a second list keeps the choosing
 * order; click changes both together. After the first valid click, row 0 is chosen exactly when
 * the order list is empty.
 */
#include "live/FacebookCountryChoice.h"

#include "platform/Log.h"
#include "uikit/L10n.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <atomic>

namespace pravelo::live {

std::vector<FacebookCountryInfo> FacebookCountryChoice::load(const QString &path)
{
    FacebookCountryInfo all;
    all.name = uikit::localized("facebookAll");
    std::vector<FacebookCountryInfo> rows{all};

    QFile file(path);
    const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
    const FacebookCountryInfo root = doc.isObject() ? FacebookCountryInfo::fromJson(doc.object()) : FacebookCountryInfo();
    if (!root.data) {
        // The flag is shared by every load in the process, and exchange lets only the first
        // failure see false and write the line.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            PV_LOG_ERROR("facebookCountry: {} is missing or has no \"data\" list; only All is offered",
                         path.toStdString());
        return rows;
    }
    for (const FacebookCountryInfo &country : *root.data)
        if (country.name && !country.name->isEmpty())
            rows.push_back(country);
    return rows;
}

// rows_ is declared before chosen_ and so is filled when its size is read here; swapping the two
// members would break this. Row 3 gets the tag 103.
FacebookCountryChoice::FacebookCountryChoice(std::vector<FacebookCountryInfo> rows)
    : rows_(std::move(rows)), chosen_(rows_.size(), false)
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i].cellTag = kFirstTag + static_cast<qint64>(i);
}

bool FacebookCountryChoice::isChosen(int row) const
{
    return row >= 0 && row < static_cast<int>(chosen_.size()) && chosen_[static_cast<std::size_t>(row)];
}

void FacebookCountryChoice::click(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    if (row == 0) {
        chosen_[0] = true;
        // Only rows in order_ can have their flag set besides row 0, so clearing those is enough.
        for (int chosen : order_)
            chosen_[static_cast<std::size_t>(chosen)] = false;
        order_.clear();
        return;
    }
    const auto at = static_cast<std::size_t>(row);
    chosen_[at] = !chosen_[at];
    if (chosen_[at]) {
        order_.push_back(row);
        chosen_[0] = false;
    } else {
        // A chosen country stands in order_ exactly once, so find always hits; erasing end() would
        // be undefined.
        order_.erase(std::find(order_.begin(), order_.end(), row));
        if (order_.empty())
            chosen_[0] = true;
    }
}

std::vector<FacebookCountryInfo> FacebookCountryChoice::selected() const
{
    std::vector<FacebookCountryInfo> out;
    for (int row : order_)
        out.push_back(rows_[static_cast<std::size_t>(row)]);
    return out;
}

QString FacebookCountryChoice::regionText(const std::vector<FacebookCountryInfo> &countries)
{
    QStringList names;
    for (const FacebookCountryInfo &country : countries)
        if (country.name)
            names.append(*country.name);
    return names.isEmpty() ? uikit::localized("facebookAll") : names.join(QStringLiteral(", "));
}

} // namespace pravelo::live
