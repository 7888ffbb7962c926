#include "MaterialSmallGraphicsDao.h"

#include "MaterialTypeDaoImpl.h"

const pravelo::db::RecordBinding<MaterialStorageSmallGraphicsEntity> &MaterialStorageSmallGraphicsEntity::binding()
{
    static const pravelo::db::RecordBinding<MaterialStorageSmallGraphicsEntity> columns(
        textStyleColumns<MaterialStorageSmallGraphicsEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageSmallGraphicsEntity>;
