#include "storage/MaterialTextFontDao.h"

#include "storage/MaterialTypeDaoImpl.h"

const pravelo::db::RecordBinding<MaterialStorageTextFontEntity> &MaterialStorageTextFontEntity::binding()
{
    static const pravelo::db::RecordBinding<MaterialStorageTextFontEntity> columns(
        textStyleColumns<MaterialStorageTextFontEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageTextFontEntity>;
