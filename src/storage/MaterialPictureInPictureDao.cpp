/*
 * Supplies the column list of the record that names a window's camera, and the compiled material
 * operations for it.
 */
#include "storage/MaterialPictureInPictureDao.h"

#include "storage/MaterialTypeDaoImpl.h"

namespace pravelo::storage {

const RecordBinding<MaterialStoragePictureInPictureEntity> &MaterialStoragePictureInPictureEntity::binding()
{
    using E = MaterialStoragePictureInPictureEntity;
    static const RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY"},
        {"device_name", &E::deviceName, "NOT NULL"},
        {"create_time", &E::createTime},
    };
    return columns;
}

// Emits the template's member bodies, so other sources can link to them.
template class MaterialTypeDao<MaterialStoragePictureInPictureEntity>;

} // namespace pravelo::storage
