#include "output/material/MaterialService.h"

#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/MaterialGeometry.h"
#include "platform/Log.h"

#include <algorithm>
#include <limits>

namespace pravelo::output {

// The service's side that materials and the compositor call, from the main thread, a camera's
// thread or the compositor's worker. It owns a share of the compositor, so a camera frame that
// is being handed over while the service goes away still finds it.
class MaterialService::Listener : public QVStreamMaterialOverlayDelegate, public QVStreamVideoHandlerDelegate {
public:
    Listener(MaterialService &service, std::shared_ptr<QVStreamVideoHandler> handler)
        : service_(service), handler_(std::move(handler))
    {
    }

    void materialOverlayDidUpdate(QVStreamMaterialOverlay &material) override { handler_->updateMaterialOverlay(material); }

    // The service stops the worker before it goes, so service_ is alive here.
    void receivedVideoFrame(QVStreamVideoHandler &, media::FrameWithBufferPtr frame) override
    {
        std::shared_ptr<MaterialServiceDelegate> delegate;
        {
            std::lock_guard lock(mutex_);
            delegate = delegate_.lock();
        }
        if (delegate)
            delegate->receivedVideoFrame(service_, std::move(frame));
    }

    void setDelegate(std::weak_ptr<MaterialServiceDelegate> delegate)
    {
        std::lock_guard lock(mutex_);
        delegate_ = std::move(delegate);
    }

private:
    MaterialService &service_;
    const std::shared_ptr<QVStreamVideoHandler> handler_;
    std::mutex mutex_;
    std::weak_ptr<MaterialServiceDelegate> delegate_; // guarded by mutex_
};

MaterialService::MaterialService(storage::DatabaseManager &database, QObject *parent)
    : QObject(parent), database_(database), dao_(database), handler_(std::make_shared<QVStreamVideoHandler>()),
      listener_(std::make_shared<Listener>(*this, handler_))
{
    handler_->setDelegate(listener_);
    handler_->setResolution(kQuality, kFpsIndex);
    handler_->start();
}

MaterialService::~MaterialService()
{
    handler_->stop();
}

void MaterialService::setDelegate(std::weak_ptr<MaterialServiceDelegate> delegate)
{
    listener_->setDelegate(std::move(delegate));
}

void MaterialService::enQueueVideoFrame(const AVFrame *frame) { handler_->enQueueVideoFrame(frame); }

void MaterialService::call(const Block &block, const MaterialPtr &material)
{
    if (block)
        block(material);
}

std::optional<size_t> MaterialService::indexOf(const MaterialPtr &material) const
{
    const auto it = std::find_if(materials_.begin(), materials_.end(),
                                 [&](const MaterialPtr &listed) { return listed->isEqual(material.get()); });
    return it == materials_.end() ? std::nullopt : std::optional<size_t>(it - materials_.begin());
}

std::optional<int32_t> MaterialService::nextFreeId()
{
    const int64_t stored = dao_.getMaxId();
    if (stored < 0) {
        PV_LOG_ERROR("MaterialService::addMaterialOverlay: the largest stored material id cannot be read; "
                     "the material is not added");
        return std::nullopt;
    }
    int64_t largest = stored;
    for (const MaterialPtr &listed : materials_)
        largest = std::max<int64_t>(largest, listed->uid());
    if (largest >= std::numeric_limits<int32_t>::max()) {
        PV_LOG_ERROR("MaterialService::addMaterialOverlay: no material id is left after {}", largest);
        return std::nullopt;
    }
    return static_cast<int32_t>(largest + 1);
}

MaterialService::AddResult MaterialService::addMaterialOverlay(const MaterialPtr &material)
{
    if (!material)
        return AddResult::NoCamera;
    const bool listed = indexOf(material).has_value();
    if (!listed) {
        const std::optional<int32_t> id = nextFreeId();
        if (!id)
            return AddResult::NoFreeId;
        material->setUid(*id);
    }
    if (material->isPictureInPicture()) {
        const auto *pip = dynamic_cast<const QVStreamMaterialPictureInPicture *>(material.get());
        if (!pip || !pip->deviceEntity())
            return AddResult::NoCamera;
    }
    if (!listed) {
        material->setVisible(true);
        material->setDelegate(listener_);
        handler_->addMaterialOverlay(*material);
        materials_.insert(materials_.begin(), material);
        call(createBlock, material);
    }
    emit materialServiceNumberChanged();
    return listed ? AddResult::AlreadyListed : AddResult::Added;
}

void MaterialService::updateMaterialOverlay(const MaterialPtr &material)
{
    if (material && indexOf(material)) {
        // Its listener of the moment (an open editor) settles the material first, so the records
        // the handler writes describe it as it now is (its picture file written, or its name
        // taken back when the file could not be written).
        if (!material->isPictureInPicture())
            material->updateMaterial();
        call(updateBlock, material);
        if (!material->isPictureInPicture())
            handler_->updateMaterialOverlay(*material);
        // Whoever listened while it was edited, from now on the compositor hears of its moves.
        material->setDelegate(listener_);
    }
    emit materialServiceNumberChanged();
}

void MaterialService::removeMaterialOverlay(const MaterialPtr &material)
{
    if (const std::optional<size_t> index = material ? indexOf(material) : std::nullopt) {
        handler_->removeMaterialOverlay(*material);
        materials_.erase(materials_.begin() + static_cast<std::ptrdiff_t>(*index));
        call(deleteBlock, material);
    }
    emit materialServiceNumberChanged();
}

void MaterialService::lockMaterialOverlay(const MaterialPtr &material)
{
    if (material && indexOf(material))
        call(lockedBlock, material);
}

void MaterialService::visitMaterialOverlay(const MaterialPtr &material)
{
    if (!material || !indexOf(material))
        return;
    if (!material->isPictureInPicture())
        handler_->updateMaterialOverlay(*material);
    call(visibleBlock, material);
}

const std::vector<MaterialService::MaterialPtr> &MaterialService::loadData()
{
    // The storage answers the newest first, the order of the list; the compositor and the load
    // callback take them oldest first, so the newest is drawn on top, as it was when it was added.
    std::vector<MaterialPtr> loaded;
    for (const storage::MaterialStorageEntity &row : dao_.queryAll()) {
        if (row.identifier < std::numeric_limits<int32_t>::min() || row.identifier > std::numeric_limits<int32_t>::max()) {
            PV_LOG_ERROR("MaterialService::loadData: material id {} is out of range; the row is skipped", row.identifier);
            continue;
        }
        MaterialPtr material = QVStreamMaterialFactory::createMaterialModel(row.overlayType);
        material->setRect(flipStoredRect(QRectF(row.x, row.y, row.width, row.height), row.superHeight));
        material->setUid(static_cast<int32_t>(row.identifier));
        material->setLocked(row.locked);
        material->setVisible(row.visible);
        material->setDelegate(listener_);
        if (indexOf(material))
            continue;
        materials_.push_back(material);
        loaded.push_back(material);
    }
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        handler_->addMaterialOverlay(**it);
        call(loadBlock, *it);
    }
    // A list built before the load (the material page) shows the loaded materials too.
    if (!loaded.empty())
        emit materialServiceNumberChanged();
    return materials_;
}

} // namespace pravelo::output
