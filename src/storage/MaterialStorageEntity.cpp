/*
 * Splits a material record into its common row and joins the two again, and names the columns of
 * that row. MaterialTypeDao calls commonOf on the way to the database and copyCommonFieldsTo on
 * the way back.
 */
#include "storage/MaterialStorageEntity.h"

namespace pravelo::storage {

MaterialStorageEntity MaterialStorageEntity::commonOf(const MaterialBaseEntity &material)
{
    MaterialStorageEntity common;
    common.identifier = material.identifier;
    common.x = material.x;
    common.y = material.y;
    common.width = material.width;
    common.height = material.height;
    common.superWidth = material.superWidth;
    common.superHeight = material.superHeight;
    common.overlayType = material.overlayType;
    common.locked = material.locked;
    common.visible = material.visible;
    return common;
}

// Leaves the identifier and createTime of `material` alone, so a record read from its own row
// keeps the creation time stored there.
void MaterialStorageEntity::copyCommonFieldsTo(MaterialBaseEntity &material) const
{
    material.x = x;
    material.y = y;
    material.width = width;
    material.height = height;
    material.superWidth = superWidth;
    material.superHeight = superHeight;
    material.overlayType = overlayType;
    material.locked = locked;
    material.visible = visible;
}

const RecordBinding<MaterialStorageEntity> &MaterialStorageEntity::binding()
{
    using E = MaterialStorageEntity;
    // Built on the first call and then shared. The order here is also the order of bound
    // parameters and of result columns.
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY AUTOINCREMENT"},
        {"x", &E::x},
        {"y", &E::y},
        {"width", &E::width},
        {"height", &E::height},
        {"super_width", &E::superWidth},
        {"super_height", &E::superHeight},
        {"overlay_type", &E::overlayType},
        {"create_time", &E::createTime},
        {"locked", &E::locked},
        {"visible", &E::visible},
    };
    return columns;
}

} // namespace pravelo::storage
