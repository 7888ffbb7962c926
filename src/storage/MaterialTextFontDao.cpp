/*
 * Binds the text material's record to the shared text-style columns and instantiates
 * MaterialTypeDao for it, which compiles the template's member definitions here.
 */
#include "storage/MaterialTextFontDao.h"

#include "storage/MaterialTypeDaoImpl.h"

namespace pravelo::storage {

const RecordBinding<MaterialStorageTextFontEntity> &MaterialStorageTextFontEntity::binding()
{
    static const RecordBinding<MaterialStorageTextFontEntity> columns(
        textStyleColumns<MaterialStorageTextFontEntity>());
    return columns;
}

template class MaterialTypeDao<MaterialStorageTextFontEntity>;

} // namespace pravelo::storage
