// The material service over a database seeded with the sqlcipher tool: loading, numbering, and
// how add, update, remove, lock and visit drive the callbacks, the compositor's entries and the
// notification.

#include "support/MaterialTestSupport.h"

#include "output/material/MaterialService.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "storage/MaterialSmallGraphicsDao.h"

#include <gtest/gtest.h>

#include <map>
#include <typeinfo>

using namespace pravelo::output;
using pravelo::test::TestDatabase;

namespace {

using MaterialPtr = MaterialService::MaterialPtr;

// A service on a fresh database, with every callback and the notification counted.
class MaterialServiceTest : public ::testing::Test {
protected:
    MaterialServiceTest()
        : db_(::testing::UnitTest::GetInstance()->current_test_info()->name()), service_(new MaterialService(db_.manager()))
    {
        for (auto [name, block] : std::map<std::string, MaterialService::Block *>{
                 {"create", &service_->createBlock},
                 {"load", &service_->loadBlock},
                 {"delete", &service_->deleteBlock},
                 {"update", &service_->updateBlock},
                 {"locked", &service_->lockedBlock},
                 {"visible", &service_->visibleBlock}})
            *block = [this, name = name](const MaterialPtr &material) { calls_.push_back(name + ":" + std::to_string(material->uid())); };
        QObject::connect(service_.get(), &MaterialService::materialServiceNumberChanged, [this] { ++posts_; });
    }
    ~MaterialServiceTest() override { service_.reset(); }

    // Rows of the common table: id, x, y, width, height, pane 640 x 360, type, locked, visible.
    void seed(const std::string &values)
    {
        db_.sql("INSERT INTO material_table (id, x, y, width, height, super_width, super_height, overlay_type, "
                "locked, visible) VALUES " + values + ";\n");
    }
    std::vector<int32_t> listedUids() const
    {
        std::vector<int32_t> uids;
        for (const MaterialPtr &material : service_->materialArray())
            uids.push_back(material->uid());
        return uids;
    }
    std::vector<int32_t> compositorUids() const { return service_->videoHandler().overlayUids(); }
    // The calls made so far, forgotten after.
    std::vector<std::string> takeCalls() { return std::exchange(calls_, {}); }

    TestDatabase db_;
    std::unique_ptr<MaterialService> service_;
    std::vector<std::string> calls_;
    int posts_ = 0;
};

} // namespace

TEST_F(MaterialServiceTest, LoadsStoredMaterialsOnceInStorageOrder)
{
    seed("(3, 10, 300, 100, 50, 640, 360, 0, 1, 1), (7, 320, 0, 160, 90, 640, 360, 4, 0, 0), "
         "(5, 0, 0, 640, 360, 640, 360, 1, 0, 1)");
    // A per-type row beside them is the load callback's to read, not the service's.
    { pravelo::storage::MaterialSmallGraphicsDao kinds{db_.manager()}; }
    db_.sql("INSERT INTO material_small_graphic_table (id) VALUES (3);\n");

    const auto &loaded = service_->loadData();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{7, 5, 3})); // largest id first, as stored
    EXPECT_TRUE(typeid(*loaded[0]) == typeid(QVStreamMaterialPictureInPicture));
    EXPECT_TRUE(typeid(*loaded[1]) == typeid(QVStreamMaterialTextFont));
    EXPECT_TRUE(typeid(*loaded[2]) == typeid(QVStreamMaterialSmallGraphics));
    // Stored frames have their origin at the bottom left; in memory it is the top left.
    EXPECT_EQ(loaded[2]->rect(), QRectF(10, 10, 100, 50));
    EXPECT_EQ(loaded[0]->rect(), QRectF(320, 270, 160, 90));
    EXPECT_TRUE(loaded[2]->locked());
    EXPECT_TRUE(loaded[2]->visible());
    EXPECT_FALSE(loaded[0]->visible());
    // Drawn as they were when added: the newest (largest id) on top, the views raised in that order.
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"load:3", "load:5", "load:7"}));
    // A material page built before the load hears of them.
    EXPECT_EQ(posts_, 1);
    posts_ = 0;

    // Loading again adds nothing, calls nothing and posts nothing.
    service_->loadData();
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{7, 5, 3}));
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{3, 5, 7}));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(posts_, 0);

    // A stored row added later is appended.
    seed("(9, 0, 0, 10, 10, 640, 360, 2, 0, 1)");
    service_->loadData();
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{7, 5, 3, 9}));
}

TEST_F(MaterialServiceTest, NewIdsFollowStoredAndListedOnesAndNeverCollide)
{
    seed("(4, 0, 0, 10, 10, 640, 360, 0, 0, 1)");
    const MaterialPtr first = QVStreamMaterialFactory::createMaterialModel(0);
    const MaterialPtr second = QVStreamMaterialFactory::createMaterialModel(1);
    EXPECT_EQ(service_->addMaterialOverlay(first), MaterialService::AddResult::Added);
    // Its row is not written yet: the next one still gets a new id.
    EXPECT_EQ(service_->addMaterialOverlay(second), MaterialService::AddResult::Added);
    EXPECT_EQ(first->uid(), 5);
    EXPECT_EQ(second->uid(), 6);
    EXPECT_TRUE(first->visible());
    EXPECT_EQ(first->delegate() != nullptr, true);
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{6, 5})); // the newest in front
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"create:5", "create:6"}));
    EXPECT_EQ(posts_, 2);

    // Adding a listed material again keeps its id and its entry: it can still be updated and
    // removed. The notification is posted all the same.
    EXPECT_EQ(service_->addMaterialOverlay(first), MaterialService::AddResult::AlreadyListed);
    EXPECT_EQ(first->uid(), 5);
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{6, 5}));
    EXPECT_EQ(posts_, 3);
    EXPECT_TRUE(takeCalls().empty());

    // The interface writes the rows with the ids handed out; the tool reads them back.
    for (const MaterialPtr &material : {first, second}) {
        pravelo::storage::MaterialStorageEntity row;
        row.identifier = material->uid();
        row.overlayType = static_cast<int64_t>(material->type());
        service_->materialDao().insertWithEntity(row);
    }
    EXPECT_EQ(db_.sql("SELECT id FROM material_table ORDER BY id;\n"), "4\n5\n6\n");
    const MaterialPtr third = QVStreamMaterialFactory::createMaterialModel(2);
    service_->addMaterialOverlay(third);
    EXPECT_EQ(third->uid(), 7);

    service_->removeMaterialOverlay(first);
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{6, 7}));
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{7, 6}));
}

TEST_F(MaterialServiceTest, FirstIdOnAnEmptyStorageIsOne)
{
    const MaterialPtr material = QVStreamMaterialFactory::createMaterialModel(3);
    EXPECT_EQ(service_->addMaterialOverlay(material), MaterialService::AddResult::Added);
    EXPECT_EQ(material->uid(), 1);
}

TEST_F(MaterialServiceTest, AnUnreadableLargestIdRefusesTheAdd)
{
    seed("(4, 0, 0, 10, 10, 640, 360, 0, 0, 1)");
    service_->loadData();
    takeCalls();
    posts_ = 0;
    // The table goes away under the service: its largest id cannot be read.
    db_.sql("DROP TABLE material_table;\n");
    const MaterialPtr material = QVStreamMaterialFactory::createMaterialModel(0);
    EXPECT_EQ(service_->addMaterialOverlay(material), MaterialService::AddResult::NoFreeId);
    EXPECT_EQ(material->uid(), 0); // never numbered 0 or 1 on top of stored rows
    EXPECT_EQ(listedUids(), (std::vector<int32_t>{4}));
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{4}));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(posts_, 0);
    EXPECT_NE(pravelo::test::studioLogText().find("the largest stored material id cannot be read"), std::string::npos);
}

TEST_F(MaterialServiceTest, PictureInPictureWithoutCameraIsRefusedSilently)
{
    const MaterialPtr pip = QVStreamMaterialFactory::createMaterialModel(4);
    EXPECT_EQ(service_->addMaterialOverlay(pip), MaterialService::AddResult::NoCamera);
    EXPECT_EQ(pip->uid(), 1); // it keeps the id it was given
    EXPECT_TRUE(service_->materialArray().empty());
    EXPECT_TRUE(compositorUids().empty());
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(posts_, 0);
}

TEST_F(MaterialServiceTest, ChangesReachCallbacksCompositorAndNotificationOnlyForListedMaterials)
{
    const MaterialPtr listed = QVStreamMaterialFactory::createMaterialModel(0);
    service_->addMaterialOverlay(listed);
    const MaterialPtr stranger = QVStreamMaterialFactory::createMaterialModel(0);
    stranger->setUid(42);
    takeCalls();
    posts_ = 0;

    struct Step {
        const char *name;
        void (MaterialService::*operation)(const MaterialPtr &);
        bool posts;
    };
    const Step steps[] = {
        {"update", &MaterialService::updateMaterialOverlay, true},
        {"locked", &MaterialService::lockMaterialOverlay, false},
        {"visible", &MaterialService::visitMaterialOverlay, false},
    };
    for (const Step &step : steps) {
        (service_.get()->*step.operation)(stranger);
        EXPECT_TRUE(takeCalls().empty()) << step.name;
        (service_.get()->*step.operation)(listed);
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{std::string(step.name) + ":1"}));
        EXPECT_EQ(posts_, step.posts ? 2 : 0) << step.name;
        posts_ = 0;
    }
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{1}));

    service_->removeMaterialOverlay(stranger);
    EXPECT_EQ(posts_, 1);
    EXPECT_EQ(compositorUids(), (std::vector<int32_t>{1}));
    service_->removeMaterialOverlay(listed);
    EXPECT_EQ(posts_, 2);
    EXPECT_TRUE(compositorUids().empty());
    EXPECT_TRUE(service_->materialArray().empty());
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"delete:1"}));
}

TEST_F(MaterialServiceTest, AnUpdateTellsTheMaterialsListenerBeforeTheRecordsAndThenListensAgain)
{
    const MaterialPtr listed = QVStreamMaterialFactory::createMaterialModel(0);
    service_->addMaterialOverlay(listed);
    const std::weak_ptr<QVStreamMaterialOverlayDelegate> serviceListener = listed->delegate();
    // An editor that has taken the material over hears the update before the handler writes.
    class Editor : public QVStreamMaterialOverlayDelegate {
    public:
        explicit Editor(std::vector<std::string> &calls) : calls_(calls) {}
        void materialOverlayDidUpdate(QVStreamMaterialOverlay &) override { calls_.push_back("editor"); }

    private:
        std::vector<std::string> &calls_;
    };
    const auto editor = std::make_shared<Editor>(calls_);
    listed->setDelegate(editor);
    takeCalls();
    service_->updateMaterialOverlay(listed);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"editor", "update:1"}));
    EXPECT_EQ(listed->delegate(), serviceListener.lock());
    listed->setVisible(true); // heard by the service again, not by the editor
    EXPECT_TRUE(takeCalls().empty());
}
