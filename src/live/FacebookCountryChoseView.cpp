/*
 * Builds the country chooser: one cell per row of the choice inside a scroll area, with a confirm
 * button under it. A click goes to the choice object, and then the cells are compared with it,
 * because one click can change several rows. Confirming hands the chosen countries to the
 * completion handler and dismisses the dialog.
 */
#include "live/FacebookCountryChoseView.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewExtensions.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pravelo::live {

namespace {

constexpr int kSide = 30;
constexpr int kListTop = 24;
constexpr int kButtonHeight = 44;
constexpr int kButtonBottom = 10;

} // namespace

FacebookCountryChoseView::FacebookCountryChoseView(const QString &path, QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent), choice_(FacebookCountryChoice::load(path)),
      scrollView_(new QScrollArea(this)),
      addBtn_(new uikit::CustomButton(QRect(), uikit::localized("baseConfirm"), Qt::white, Qt::white, QPixmap(),
                                      QPixmap(), this))
{
    // Only the width is fixed: a dialog in a low window gives the chooser less height, and the
    // list, not the confirm button, gives way.
    setFixedWidth(kWidth);
    resize(kWidth, kHeight);
    // Makes Qt fill the widget with the palette's window colour, which is set just below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0A171F"));
    setPalette(palette);

    QFont font = addBtn_->font();
    font.setPixelSize(14);
    addBtn_->setFont(font);
    addBtn_->setAlignment(Qt::AlignHCenter);
    addBtn_->cornerRadius = 22;
    addBtn_->defaultBackColor = uikit::colorFromHexString("#3BABF5");
    addBtn_->refreshAppearance();
    connect(addBtn_, &QAbstractButton::clicked, this, [this] { confirm(); });

    // Created without a parent; setWidget below hands its ownership to the scroll area.
    auto *list = new QWidget();
    auto *stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->setAlignment(Qt::AlignTop);
    const QPixmap unchosen = uikit::appImage(QStringLiteral("setting_single_chose"));
    const QPixmap chosen = uikit::appImage(QStringLiteral("setting_single_chose_sel"));
    const auto &entries = choice_.rows();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto *row = new uikit::SettingLanternCell(entries[i].name.value_or(QString()), QString(), list);
        row->rightBtn()->defaultImage = unchosen;
        row->rightBtn()->selectedImage = chosen;
        row->rightBtn()->refreshAppearance();
        row->setFixedHeight(kRowHeight);
        // A settings row asks for a page's width; here it takes the list's.
        row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (i == 0)
            row->lineV()->hide();
        // The position is the same in choice_.rows(), rows_ and the layout, so this one index
        // serves for the click and for the later comparison.
        const int index = static_cast<int>(i);
        // The row flips its own look first; the choice then sets every row straight.
        connect(row, &QAbstractButton::clicked, this, [this, index] { rowClicked(index); });
        stack->addWidget(row);
        rows_.push_back(row);
    }
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the list follow the width of the viewport, which the ignored horizontal size policy of
    // the rows and the missing horizontal bar rely on.
    scrollView_->setWidgetResizable(true);
    scrollView_->setWidget(list);
    uikit::makeTransparent(scrollView_);
    // A thin bar in the dialog's colours instead of the platform's light one.
    scrollView_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #31446A; border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    list->setAttribute(Qt::WA_TranslucentBackground);
}

void FacebookCountryChoseView::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    addBtn_->setGeometry(kSide, height() - kButtonBottom - kButtonHeight, kWidth - 2 * kSide, kButtonHeight);
    // The button must be placed first, since the list ends 24 above its top. At the full height of
    // 600 the button starts at 546 and the list is 498 high; below a height of 102 the result
    // would be negative and is held at 0.
    scrollView_->setGeometry(kSide, kListTop, kWidth - 2 * kSide, std::max(0, addBtn_->y() - kListTop - 24));
}

void FacebookCountryChoseView::rowClicked(int index)
{
    choice_.click(index);
    // Cells can only be toggled, so just those that differ from the choice are touched. Clicking
    // All while two countries are chosen switches those two off here; clicking All when it is
    // already on makes the cell flip itself off, and this loop turns it on again.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->selected() != choice_.isChosen(static_cast<int>(i)))
            rows_[i]->toggleSelected();
}

void FacebookCountryChoseView::confirm()
{
    // The handler is optional and runs before the dismissal. An empty list means that no country
    // was picked, whether or not All was clicked.
    if (completionHandler)
        completionHandler(choice_.selected());
    uikit::AlertView::dismissAlert(this);
}

} // namespace pravelo::live
