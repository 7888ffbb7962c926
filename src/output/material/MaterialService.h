#pragma once
// The one place that knows the current overlay materials: the ordered list, loading the stored
// ones, numbering new ones, and the compositor every change of a material reaches. It also carries
// the output picture through that compositor (1280 x 720 at 30 frames per second): the output hub
// pushes each processed camera picture with enQueueVideoFrame and gets the composed one back
// through MaterialServiceDelegate.
//
// Ids: a material not yet listed gets max(largest stored id, largest listed id) + 1, so two adds
// before their rows are written never share an id. When the storage cannot tell its largest id
// the add is refused and logged, never numbered on top of stored rows. A listed material keeps its
// id, so its compositor entry can still be updated and removed.
//
// Threads: the list and the callbacks on the main thread; enQueueVideoFrame on the hub's thread;
// the delegate on the compositor's worker; a picture-in-picture material's frames refresh the
// compositor from its camera's thread through the service's listener, which keeps the compositor
// alive for the length of a call even while the service goes away.

#include "output/material/MaterialServiceDelegate.h"
#include "output/material/QVStreamMaterialOverlay.h"
#include "output/material/QVStreamVideoHandler.h"
#include "storage/MaterialDao.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pravelo::output {

class MaterialService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kNumberChangedNotification = "MaterialServiceNumberChanged";
    // The compositor's quality index (1280 x 720) and frame-rate index (30 per second).
    static constexpr int64_t kQuality = 1;
    static constexpr int64_t kFpsIndex = 2;

    using MaterialPtr = std::shared_ptr<QVStreamMaterialOverlay>;
    using Block = std::function<void(const MaterialPtr &material)>;

    enum class AddResult {
        Added,         // numbered, listed, on the compositor; createBlock called
        AlreadyListed, // kept its id; nothing changed but the notification
        NoCamera,      // a picture-in-picture without a camera (or no material): numbered, not listed, nothing posted
        NoFreeId,      // the storage could not tell its largest id: not numbered, nothing posted
    };

    // A service over the materials stored in `database` (which outlives it), with its compositor
    // started.
    explicit MaterialService(storage::DatabaseManager &database, QObject *parent = nullptr);
    ~MaterialService() override;

    void setDelegate(std::weak_ptr<MaterialServiceDelegate> delegate);
    // Composes a new reference of the caller's picture; the caller keeps its own.
    void enQueueVideoFrame(const AVFrame *frame);

    AddResult addMaterialOverlay(const MaterialPtr &material);
    // Listed: the material's listener told first (not for a picture-in-picture), updateBlock, the
    // compositor refreshed unless it is a picture-in-picture (its frames do that), and the service
    // its listener again. Notifies in every case.
    void updateMaterialOverlay(const MaterialPtr &material);
    // Listed: off the compositor and the list, deleteBlock. Notifies in every case.
    void removeMaterialOverlay(const MaterialPtr &material);
    // Listed: lockedBlock. The caller has set the lock already.
    void lockMaterialOverlay(const MaterialPtr &material);
    // Listed: the compositor refreshed (not for a picture-in-picture), visibleBlock. The caller has
    // set the visibility already.
    void visitMaterialOverlay(const MaterialPtr &material);
    // Appends the stored materials not yet listed, in the storage's order (the newest first, as
    // added ones go to the front), each with its stored frame, id, lock and visibility; then puts
    // them on the compositor and calls loadBlock oldest first, so the newest is drawn on top as it
    // was before. Notifies when it listed any.
    const std::vector<MaterialPtr> &loadData();

    const std::vector<MaterialPtr> &materialArray() const { return materials_; }
    QVStreamVideoHandler &videoHandler() { return *handler_; }
    storage::MaterialDao &materialDao() { return dao_; }
    // The database the materials are stored in (the pages' data access is built over it).
    storage::DatabaseManager &database() { return database_; }

    // The interface's callbacks, each optional, called on the main thread.
    Block createBlock;
    Block loadBlock;
    Block reloadBlock;
    Block deleteBlock;
    Block updateBlock;
    Block lockedBlock;
    Block visibleBlock;

signals:
    // kNumberChangedNotification: a material was added, loaded, updated or removed.
    void materialServiceNumberChanged();

private:
    class Listener;

    // Index of the listed material equal to this one (same class and id).
    std::optional<size_t> indexOf(const MaterialPtr &material) const;
    // max(largest stored id, largest listed id) + 1, or nothing when it cannot be told.
    std::optional<int32_t> nextFreeId();
    static void call(const Block &block, const MaterialPtr &material);

    std::vector<MaterialPtr> materials_; // main thread
    storage::DatabaseManager &database_;
    storage::MaterialDao dao_;
    std::shared_ptr<QVStreamVideoHandler> handler_;
    std::shared_ptr<Listener> listener_;
};

} // namespace pravelo::output
