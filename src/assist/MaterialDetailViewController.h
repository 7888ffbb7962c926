#pragma once
// The base of the five material editors: the edited material and the 560 x 568 page, which is
// also the width of the sheet the material page shows the editor in. The page hands in the very
// material of the service's list when editing (no copy) and nothing when adding; an editor that
// needs a material and has none makes one of its own type. The editor writes every choice into
// the material at once; the page decides what a confirm or a cancel does with it.
//
// Threads: GUI thread only.

#include "output/material/QVStreamMaterialOverlay.h"
#include "uikit/BaseView.h"

#include <cstdint>
#include <memory>

namespace pravelo::assist {

class MaterialDetailViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    static constexpr int kWidth = 560;
    static constexpr int kHeight = 568;

    // `type`: the material type the editor edits and makes.
    explicit MaterialDetailViewController(std::uint64_t type, QWidget *parent = nullptr);

    std::uint64_t materialType() const { return type_; }
    MaterialPtr material;

    // The page calls it once, after handing the material in and before showing the editor: the
    // editor fills its controls from the material (making one when it has none).
    virtual void viewDidLoad() {}
    // The page calls it when the user confirms, just before it hands the material to the service;
    // what the editor keeps back until then (a picture to write) may go into the material now.
    virtual void willConfirm() {}

protected:
    // The material, made of the editor's type by the material factory when there is none.
    const MaterialPtr &ensureMaterial();

private:
    std::uint64_t type_;
};

} // namespace pravelo::assist
