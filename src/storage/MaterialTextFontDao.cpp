#include "MaterialTextFontDao.h"

#include "MaterialTypeDaoImpl.h"

const pravelo::db::RecordBinding<MaterialStorageTextFontEntity> &MaterialStorageTextFontEntity::binding()
{
    static const pravelo::db::RecordBinding<MaterialStorageTextFontEntity> columns(
        textStyleColumns<MaterialStorageTextFontEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageTextFontEntity>;
