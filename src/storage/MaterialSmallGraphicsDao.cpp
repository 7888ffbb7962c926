/*
 * Takes its columns from the shared text style list instead of spelling them out, and instantiates
 * the material operations for this record.
 */
#include "storage/MaterialSmallGraphicsDao.h"

#include "storage/MaterialTypeDaoImpl.h"

namespace pravelo::storage {

const RecordBinding<MaterialStorageSmallGraphicsEntity> &MaterialStorageSmallGraphicsEntity::binding()
{
    static const RecordBinding<MaterialStorageSmallGraphicsEntity> columns(
        textStyleColumns<MaterialStorageSmallGraphicsEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageSmallGraphicsEntity>;

} // namespace pravelo::storage
