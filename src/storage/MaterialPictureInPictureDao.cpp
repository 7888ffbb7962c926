#include "storage/MaterialPictureInPictureDao.h"

#include "storage/MaterialTypeDaoImpl.h"

const pravelo::db::RecordBinding<MaterialStoragePictureInPictureEntity> &MaterialStoragePictureInPictureEntity::binding()
{
    using E = MaterialStoragePictureInPictureEntity;
    static const pravelo::db::RecordBinding<E> columns{
        {"id", &E::identifier, "PRIMARY KEY"},
        {"device_name", &E::deviceName, "NOT NULL"},
        {"create_time", &E::createTime},
    };
    return columns;
}

template class MaterialTypeDao<MaterialStoragePictureInPictureEntity>;
