/*
 * Sets up the fixed-size dark page the editors share and makes their material on demand.
 */
#include "assist/MaterialDetailViewController.h"

#include "output/material/QVStreamMaterialFactory.h"

namespace pravelo::assist {

MaterialDetailViewController::MaterialDetailViewController(std::uint64_t type, QWidget *parent)
    : BaseViewController(parent), type_(type)
{
    setFixedSize(kWidth, kHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(10, 23, 31));
    setPalette(palette);
    setAutoFillBackground(true);
}

const MaterialDetailViewController::MaterialPtr &MaterialDetailViewController::ensureMaterial()
{
    // A material the page handed in is never replaced; only an empty pointer asks the factory for
    // one.
    if (!material)
        material = output::QVStreamMaterialFactory::createMaterialModel(static_cast<int64_t>(type_));
    return material;
}

} // namespace pravelo::assist
