#pragma once
// A text material: a box of styled text. Its own row keeps the text and its style; frame,
// kind, lock and visibility live in the common row.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/MaterialStorageEntity.h"
#include "storage/MaterialTypeDao.h"

namespace pravelo::storage {

// The text and background style shared by text materials and small graphics.
struct MaterialTextStyle {
    std::int64_t bgType = 0;
    std::string bgColorHex = "ffffff";
    double bgColorAlpha = 1.0;
    std::string fontName;
    double fontSize = 14.0;
    std::string fontColorHex = "ffffff";
    double fontColorAlpha = 1.0;
    std::int64_t convertCase = 0; // 0 "AA", 1 "Aa", 2 "aa"
    bool bold = true;
    bool underline = true;
    bool italic = true;
    bool strikeline = true;
    std::int64_t alinment = 0;
    std::string contentText;
    double outline = 0.0;

    bool operator==(const MaterialTextStyle &) const = default;
};

// The columns of a text-style table, in table order; records with a background image name
// get "bg_image_name" after "bg_color_alpha". "convert_case" came later: it stands last, where
// a table made before it gets it too, and rows stored without it read as case 0.
template <class E>
std::vector<typename RecordBinding<E>::Column> textStyleColumns()
{
    std::vector<typename RecordBinding<E>::Column> columns{
        {"id", &E::identifier, "PRIMARY KEY"},
        {"create_time", &E::createTime},
        {"bg_type", &E::bgType},
        {"bg_color_hex", &E::bgColorHex},
        {"bg_color_alpha", &E::bgColorAlpha},
    };
    if constexpr (requires { &E::bgImageName; })
        columns.push_back({"bg_image_name", &E::bgImageName});
    columns.insert(columns.end(), {
                                      {"font_name", &E::fontName},
                                      {"font_size", &E::fontSize},
                                      {"font_color_hex", &E::fontColorHex},
                                      {"font_color_alpha", &E::fontColorAlpha},
                                      {"bold", &E::bold},
                                      {"italic", &E::italic},
                                      {"underline", &E::underline},
                                      {"strikeline", &E::strikeline},
                                      {"alinment", &E::alinment},
                                      {"contentText", &E::contentText},
                                      {"outline", &E::outline},
                                      {"convert_case", &E::convertCase, "NOT NULL DEFAULT 0", true},
                                  });
    return columns;
}

struct MaterialStorageTextFontEntity : MaterialBaseEntity, MaterialTextStyle {
    MaterialStorageTextFontEntity() : MaterialBaseEntity(-1) {}

    static const RecordBinding<MaterialStorageTextFontEntity> &binding();
    bool operator==(const MaterialStorageTextFontEntity &) const = default;
};

class MaterialTextFontDao : public MaterialTypeDao<MaterialStorageTextFontEntity> {
public:
    static constexpr const char *kClassName = "MaterialTextFontDao";
    static constexpr const char *kTableName = "material_text_font_table";

    explicit MaterialTextFontDao(DatabaseManager &database) : MaterialTypeDao(database, kClassName, kTableName) {}
};

} // namespace pravelo::storage
