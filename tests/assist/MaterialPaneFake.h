/*
 * Stands between a material service and the database in tests. Calls from the service arrive
 * through handlers set by install; create places a view and inserts a record, and later updates
 * rewrite that record from the material's current state. restoreMaterial runs the other way, from
 * records to material to view. The map of views, keyed by material uid, ties these paths together,
 * so a material has to pass through create before lock, visibility or removal can affect a view.
 */
#pragma once
// Plays the edit tab's output pane for the material page: it installs the material service's
// handlers as the pane does (a display view per material on a MaterialDisplayHost, the records
// stored through the real data-access objects, lock and visibility applied to the view) and
// restores a material from its records on request. Picture-in-picture views lie at (240, 135,
// 160, 90) of a 640 x 360 pane, so (480, 270, 320, 180) of the 1280 x 720 output; the others at
// (20, 20, 160, 90).

#include "MaterialDisplayHost.h"

#include "assist/MaterialGraphicDisplayViews.h"
#include "assist/MaterialPaneHooks.h"
#include "assist/MaterialPictureInPictureDisplayView.h"
#include "devices/QVConnectedService.h"
#include "output/material/MaterialGeometry.h"
#include "output/material/MaterialService.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"

#include <map>
#include <memory>

namespace pravelo::test {

// Lives in a shared_ptr because the installed handlers watch it through a weak_ptr. The private
// constructor makes install the way to obtain one.
class MaterialPaneFake : public assist::MaterialPaneHooks {
public:
    using MaterialPtr = assist::MaterialPaneHooks::MaterialPtr;

    // The caller must keep the returned pointer: the handlers hold no ownership, so once it is
    // dropped they still sit in the service but do nothing. Installing again on the same service
    // replaces all five handlers.
    static std::shared_ptr<MaterialPaneFake> install(output::MaterialService &service,
                                                     devices::QVConnectedService &connected)
    {
        // Uses new because std::make_shared cannot reach the private constructor.
        auto pane = std::shared_ptr<MaterialPaneFake>(new MaterialPaneFake(connected));
        std::weak_ptr<MaterialPaneFake> weak = pane;
        // Turns a member function into a handler. The weak pointer is locked on each call, which
        // keeps the pane alive until that call returns and avoids a cycle of ownership through the
        // service. The fixed parameter list also picks the one-argument overload of store for
        // updateBlock.
        auto with = [weak](void (MaterialPaneFake::*call)(const MaterialPtr &)) {
            return [weak, call](const MaterialPtr &material) {
                if (const auto held = weak.lock())
                    (held.get()->*call)(material);
            };
        };
        service.createBlock = with(&MaterialPaneFake::create);
        service.updateBlock = with(&MaterialPaneFake::store);
        service.deleteBlock = with(&MaterialPaneFake::remove);
        service.lockedBlock = with(&MaterialPaneFake::applyLock);
        service.visibleBlock = with(&MaterialPaneFake::applyVisibility);
        return pane;
    }

    void restoreMaterial(const MaterialPtr &material) override
    {
        // Counted before the lookup, so a request for a material without a record counts too.
        ++restores;
        const auto common = storage::MaterialDao().queryWithIdentifier(material->uid());
        if (!common)
            return;
        material->setLocked(common->locked);
        material->setVisible(common->visible);
        if (auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(material.get())) {
            const auto own = storage::MaterialPictureInPictureDao().queryWithIdentifier(material->uid());
            // Starts as null and stays so when there is no record, no stored name or no connected
            // device of that name; the material then loses any device it had. If several connected
            // devices share the name, the last one in the list is taken.
            devices::QVDeviceEntity *camera = nullptr;
            for (const devices::EntityPtr &entity : connected_.connectedDevices())
                if (own && own->deviceName && entity->deviceName().toStdString() == *own->deviceName)
                    camera = entity.get();
            pip->setDeviceEntity(camera);
        }
        if (auto *text = dynamic_cast<output::QVStreamMaterialTextFont *>(material.get()))
            if (const auto own = storage::MaterialTextFontDao().queryWithIdentifier(material->uid()))
                loadStyle(*own, text->fontSettings());
        // Comes last so that the view is given the material with its flags, camera and text style
        // already restored. Materials without a view end here with their own state restored.
        if (assist::MaterialDisplayBaseView *view = viewOf(material))
            view->applyMaterial(material);
    }

    // Gives null for a material that has no view, so callers test the result before using it.
    assist::MaterialDisplayBaseView *viewOf(const MaterialPtr &material) const
    {
        const auto it = views.find(material->uid());
        return it == views.end() ? nullptr : it->second;
    }

    std::shared_ptr<MaterialDisplayHost> host = MaterialDisplayHost::make({640, 360});
    // Holds only the types that create places on the host. Other types, slideshows among them,
    // have no entry. remove deletes the view and its entry together, so no entry outlives its view
    // by that path.
    std::map<int32_t, assist::MaterialDisplayBaseView *> views;
    int restores = 0;

private:
    explicit MaterialPaneFake(devices::QVConnectedService &connected) : connected_(connected) {}

    void create(const MaterialPtr &material)
    {
        using output::QVStreamMaterialOverlay;
        const QRectF frame = material->isPictureInPicture() ? QRectF(240, 135, 160, 90) : QRectF(20, 20, 160, 90);
        assist::MaterialDisplayBaseView *view = nullptr;
        switch (material->type()) {
        case QVStreamMaterialOverlay::kSmallGraphics:
            view = host->place<assist::MaterialSmallGraphicsDisplayView>(material, frame);
            break;
        case QVStreamMaterialOverlay::kTextFont:
            view = host->place<assist::MaterialTextFontDisplayView>(material, frame);
            break;
        case QVStreamMaterialOverlay::kFullFrameGraphics:
            view = host->place<assist::MaterialFullFrameGraphicsDisplayView>(material, frame);
            break;
        case QVStreamMaterialOverlay::kPictureInPicture:
            view = host->place<assist::MaterialPictureInPictureDisplayView>(material, frame);
            break;
        default:
            // No view is placed for these types, so the material gets its rectangle directly, from
            // the frame, the pane's bounds and the 1280 x 720 output size.
            material->setViewRect(frame, QRectF(host->pane->rect()), 1280, 720);
            break;
        }
        if (view) {
            view->show();
            views[material->uid()] = view;
        }
        // Must follow the placement, since write reads the material's rectangle.
        store(material, true);
    }

    // Has the signature the service's handlers need and always updates; only create asks for an
    // insert.
    void store(const MaterialPtr &material) { store(material, false); }

    void store(const MaterialPtr &material, bool insert)
    {
        using output::QVStreamMaterialOverlay;
        switch (material->type()) {
        case QVStreamMaterialOverlay::kSmallGraphics:
            write<storage::MaterialSmallGraphicsDao, storage::MaterialStorageSmallGraphicsEntity>(material, insert);
            break;
        case QVStreamMaterialOverlay::kTextFont: {
            storage::MaterialStorageTextFontEntity entity;
            // If the cast fails, the record is still written, with the style fields at their
            // defaults.
            if (auto *text = dynamic_cast<output::QVStreamMaterialTextFont *>(material.get()))
                storeStyle(text->fontSettings(), entity);
            write<storage::MaterialTextFontDao>(material, insert, entity);
            break;
        }
        case QVStreamMaterialOverlay::kFullFrameGraphics:
            write<storage::MaterialFullFrameGraphicsDao, storage::MaterialStorageFullFrameGraphicsEntity>(material,
                                                                                                        insert);
            break;
        case QVStreamMaterialOverlay::kSlideshow:
            write<storage::MaterialSlideshowDao, storage::MaterialStorageSlideshowEntity>(material, insert);
            break;
        case QVStreamMaterialOverlay::kPictureInPicture: {
            storage::MaterialStoragePictureInPictureEntity entity;
            if (auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(material.get()))
                if (pip->deviceEntity())
                    entity.deviceName = pip->deviceEntity()->deviceName().toStdString();
            write<storage::MaterialPictureInPictureDao>(material, insert, entity);
            break;
        }
        default:
            break;
        }
    }

    // Mirror of loadStyle: a field added to one must be added to the other, or it is lost between
    // storing and restoring.
    static void storeStyle(const output::FontSettings &f, storage::MaterialTextStyle &e)
    {
        e.bgType = f.bgType;
        e.bgColorHex = f.bgColorHex.toStdString();
        e.bgColorAlpha = f.bgColorAlpha;
        e.fontName = f.fontName.toStdString();
        e.fontSize = f.fontSize;
        e.fontColorHex = f.fontColorHex.toStdString();
        e.fontColorAlpha = f.fontColorAlpha;
        e.convertCase = f.convertCase;
        e.bold = f.bold;
        e.underline = f.underline;
        e.italic = f.italic;
        e.strikeline = f.strikeline;
        e.alinment = f.alinment;
        e.contentText = f.contentText.toStdString();
        e.outline = f.outline;
    }

    static void loadStyle(const storage::MaterialTextStyle &e, output::FontSettings &f)
    {
        f.bgType = e.bgType;
        f.bgColorHex = QString::fromStdString(e.bgColorHex);
        f.bgColorAlpha = e.bgColorAlpha;
        f.fontName = QString::fromStdString(e.fontName);
        f.fontSize = e.fontSize;
        f.fontColorHex = QString::fromStdString(e.fontColorHex);
        f.fontColorAlpha = e.fontColorAlpha;
        f.convertCase = e.convertCase;
        f.bold = e.bold;
        f.underline = e.underline;
        f.italic = e.italic;
        f.strikeline = e.strikeline;
        f.alinment = e.alinment;
        f.contentText = QString::fromStdString(e.contentText);
        f.outline = e.outline;
    }

    // Fills the columns common to every material type over an entity that may already carry its
    // own fields. Callers with nothing of their own name Entity explicitly, because a default
    // argument cannot be used to deduce it.
    template <class Dao, class Entity>
    void write(const MaterialPtr &material, bool insert, Entity entity = {})
    {
        entity.identifier = material->uid();
        entity.overlayType = static_cast<std::int64_t>(material->type());
        entity.locked = material->locked();
        entity.visible = material->visible();
        // The rectangle is flipped against the pane's height, and the pane's size is stored beside
        // it as superWidth and superHeight, here 640 and 360, so the record carries the size its
        // numbers refer to.
        const QRectF stored = output::flipStoredRect(material->rect(), host->pane->height());
        entity.x = stored.x();
        entity.y = stored.y();
        entity.width = stored.width();
        entity.height = stored.height();
        entity.superWidth = host->pane->width();
        entity.superHeight = host->pane->height();
        Dao dao;
        if (insert)
            dao.insertWithEntity(entity);
        else
            dao.updateWithEntity(entity);
    }

    // Drops the view only; the database record is not touched here. A material without a view, or
    // one removed twice, falls out at the lookup.
    void remove(const MaterialPtr &material)
    {
        const auto it = views.find(material->uid());
        if (it == views.end())
            return;
        delete it->second;
        views.erase(it);
    }

    void applyLock(const MaterialPtr &material)
    {
        if (assist::MaterialDisplayBaseView *view = viewOf(material)) {
            view->locked = material->locked();
            // Called after the flag is set, so that the tracking areas are rebuilt with the new
            // lock state.
            view->updateTrackingAreas();
        }
    }

    void applyVisibility(const MaterialPtr &material)
    {
        if (assist::MaterialDisplayBaseView *view = viewOf(material))
            view->setVisible(material->visible());
    }

    // Held by reference, so the service must outlive the pane. It is read anew at each restore, so
    // devices connected after install are found as well.
    devices::QVConnectedService &connected_;
};

} // namespace pravelo::test
