#pragma once
// The choice of a Facebook page live's countries: the delivered list (":/live/facebookCountry.json",
// root "data") under a leading All row, and what a click on a row does. All names no country:
// clicking it unchooses every country and leaves All chosen; choosing a country turns All off;
// unchoosing the last country turns All on again. The chosen countries come out in choosing order.
//
// Threads: GUI thread only.

#include "live/ServiceRecords.h"

#include <QString>

#include <vector>

namespace pravelo::live {

class FacebookCountryChoice {
public:
    static constexpr int kFirstTag = 100; // the All row; row i has the tag 100 + i
    static constexpr const char *kResource = ":/live/facebookCountry.json";

    // The All entry (named "facebookAll", no key) and the countries of `path`; a missing or
    // damaged file gives the All entry alone and one log line per run.
    static std::vector<FacebookCountryInfo> load(const QString &path = QString::fromLatin1(kResource));

    // `rows` as load gives them; their cellTag becomes 100 + position. Nothing is chosen.
    explicit FacebookCountryChoice(std::vector<FacebookCountryInfo> rows);

    const std::vector<FacebookCountryInfo> &rows() const { return rows_; }
    bool isChosen(int row) const;
    // A click on row `row` (0 is All); out-of-range rows are ignored.
    void click(int row);
    // The chosen countries in choosing order; never the All entry.
    std::vector<FacebookCountryInfo> selected() const;

    // What the page settings show for a list: the names joined with ", ", or "facebookAll".
    static QString regionText(const std::vector<FacebookCountryInfo> &countries);

private:
    std::vector<FacebookCountryInfo> rows_;
    std::vector<bool> chosen_;
    std::vector<int> order_; // chosen country rows, in choosing order
};

} // namespace pravelo::live
