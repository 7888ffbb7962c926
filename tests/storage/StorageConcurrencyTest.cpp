// Several threads using data-access objects on the one shared handle at once, as the main
// thread and the service queues do.

#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialTextFontDao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"

using namespace pravelo::storage;

using namespace storage_test;

namespace {

class StorageConcurrencyTest : public StorageTest {};

MaterialStorageTextFontEntity text(std::int64_t id, int version)
{
    MaterialStorageTextFontEntity entity;
    entity.identifier = id;
    entity.overlayType = 1;
    entity.x = version;
    entity.contentText = std::to_string(version);
    return entity;
}

} // namespace

TEST_F(StorageConcurrencyTest, ThreadsShareTheHandleAndSeeEveryMaterialWhole)
{
    constexpr int kWriters = 3;
    constexpr int kPerWriter = 20;
    constexpr std::int64_t kWatched = 1000;
    MaterialTextFontDao(databaseManager).insertWithEntity(text(kWatched, 0));

    std::atomic<bool> stop{false};
    std::atomic<int> tornReads{0};
    std::atomic<int> watchedReads{0};
    std::vector<std::thread> threads;

    // Each writer has its own objects, like the panels and services of the application.
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([this, w] {
            MaterialTextFontDao texts{databaseManager};
            MaterialSlideshowDao slideshows{databaseManager};
            DeviceDao devices{databaseManager};
            for (int i = 0; i < kPerWriter; ++i) {
                const std::int64_t id = 1 + w * kPerWriter + i;
                texts.insertWithEntity(text(id, 1));
                texts.updateWithEntity(text(id, 2));
                if (i % 5 == 0)
                    texts.deleteWithIdentifier(id);
                MaterialStorageSlideshowEntity slideshow;
                slideshow.identifier = 500 + id;
                slideshow.images.resize(2);
                for (auto &image : slideshow.images) {
                    image.mid = slideshow.identifier;
                    image.path = "file:///image.png";
                }
                slideshows.insertWithEntity(slideshow);
                DeviceStorageEntity device;
                device.deviceName = "Cam " + std::to_string(i % 10); // every writer stores the same ten
                devices.insertWithDevice(device);
            }
        });
    }
    // One writer keeps rewriting a material whose two rows must always agree ...
    threads.emplace_back([&] {
        MaterialTextFontDao texts{databaseManager};
        for (int version = 1; !stop; ++version)
            texts.updateWithEntity(text(kWatched, version));
    });
    // ... and a reader checks that it never sees one row of an update without the other.
    threads.emplace_back([&] {
        MaterialTextFontDao texts{databaseManager};
        while (!stop) {
            const auto read = texts.queryWithIdentifier(kWatched);
            if (!read || read->x != std::stod(read->contentText))
                ++tornReads;
            ++watchedReads;
        }
    });

    for (int w = 0; w < kWriters; ++w)
        threads[w].join();
    while (watchedReads < 50)
        std::this_thread::yield();
    stop = true;
    for (std::size_t t = kWriters; t < threads.size(); ++t)
        threads[t].join();

    EXPECT_EQ(tornReads, 0);
    EXPECT_EQ(MaterialTextFontDao(databaseManager).queryAll().size(), static_cast<std::size_t>(kWriters * kPerWriter * 4 / 5 + 1));
    EXPECT_EQ(MaterialDao(databaseManager).queryAll().size(), static_cast<std::size_t>(kWriters * kPerWriter * 4 / 5 + 1 + kWriters * kPerWriter));
    EXPECT_EQ(raw().count("material_slideshow_image_table"), 2 * kWriters * kPerWriter);
    EXPECT_EQ(DeviceDao(databaseManager).queryAll().size(), 10u);
    EXPECT_EQ(errorLines(), 0) << logText();
}
