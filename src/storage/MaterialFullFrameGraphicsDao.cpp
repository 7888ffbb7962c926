/*
 * Binds the image name and base fields to columns and generates the shared material operations for
 * this record type.
 */
#include "storage/MaterialFullFrameGraphicsDao.h"

#include "storage/MaterialTypeDaoImpl.h"

namespace pravelo::storage {

const RecordBinding<MaterialStorageFullFrameGraphicsEntity> &MaterialStorageFullFrameGraphicsEntity::binding()
{
    using E = MaterialStorageFullFrameGraphicsEntity;
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY"},
        {"create_time", &E::createTime},
        {"bg_image_name", &E::bgImageName},
    };
    return columns;
}

// The bodies from MaterialTypeDaoImpl.h are compiled here for this type.
template class MaterialTypeDao<MaterialStorageFullFrameGraphicsEntity>;

} // namespace pravelo::storage
