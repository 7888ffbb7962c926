#include "storage/MaterialSmallGraphicsDao.h"

#include "storage/MaterialTypeDaoImpl.h"

const pravelo::db::RecordBinding<MaterialStorageSmallGraphicsEntity> &MaterialStorageSmallGraphicsEntity::binding()
{
    static const pravelo::db::RecordBinding<MaterialStorageSmallGraphicsEntity> columns(
        textStyleColumns<MaterialStorageSmallGraphicsEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageSmallGraphicsEntity>;
