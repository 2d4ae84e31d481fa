/*
 * Shows a report in a modal preview window with page navigation, zoom and printing. Execute
 * borrows the report and runs the dialog; showing it puts the focus in the page field, which
 * queues a single render, and the viewer then calls back into pintar to draw the pages. An
 * exception from drawing is stored in erro_ and rethrown once the viewer has returned. The page
 * field also acts as the keyboard centre: its event filter turns navigation keys into page changes
 * and scrolling.
 */
#include "dialogs/preview.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/relatorio.h"
#include "host/guarda_evento.h"

namespace esteira::dialogs {

namespace {

// Zoom entries: a fit mode, or a scale where 1 is the paper's own size.
struct EntradaZoom {
    const char* texto;
    QPrintPreviewWidget::ZoomMode modo;
    // Read for CustomZoom entries; the fit modes let the viewer work out the scale, so theirs
    // stays 0.
    qreal fator;
};
// The combo box is filled in this order and its index is used directly here, so entry 0 is also
// the zoom applied when the window is shown.
const EntradaZoom kZoom[] = {
    {"Largura da Página", QPrintPreviewWidget::FitToWidth, 0},
    {"Página Inteira", QPrintPreviewWidget::FitInView, 0},
    {"Tamanho Normal", QPrintPreviewWidget::CustomZoom, 1.0},
    {"10%", QPrintPreviewWidget::CustomZoom, 0.10},
    {"25%", QPrintPreviewWidget::CustomZoom, 0.25},
    {"50%", QPrintPreviewWidget::CustomZoom, 0.50},
    {"75%", QPrintPreviewWidget::CustomZoom, 0.75},
    {"100%", QPrintPreviewWidget::CustomZoom, 1.0},
    {"150%", QPrintPreviewWidget::CustomZoom, 1.50},
};

constexpr int kPassosPagina = 10;  // scroll steps of Page Up and Page Down

QToolButton* botao(QToolBar* barra, const QString& nome, const QString& texto,
                   const QString& dica) {
    auto* b = new QToolButton(barra);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    // Clicking a button must leave the focus in the page field, since the navigation keys are
    // handled there.
    b->setFocusPolicy(Qt::NoFocus);
    barra->addWidget(b);
    return b;
}

// A field with its caption above it, as one tool bar item.
void campoComTitulo(QToolBar* barra, const QString& titulo, QWidget* campo) {
    auto* caixa = new QWidget(barra);
    auto* layout = new QVBoxLayout(caixa);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(1);
    layout->addWidget(new QLabel(titulo, caixa));
    // The fields are created without a parent; from here caixa owns them.
    campo->setParent(caixa);
    layout->addWidget(campo);
    barra->addWidget(caixa);
}

}  // namespace

TF_Preview::TF_Preview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    ToolBar1 = new QToolBar(this);
    B_Sair = botao(ToolBar1, QStringLiteral("B_Sair"), QStringLiteral("&Sair"),
                   QStringLiteral("Fechar a janela"));
    B_Imprime = botao(ToolBar1, QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                      QStringLiteral("Imprimir o relatório"));
    ToolBar1->addSeparator();
    B_Primeira = botao(ToolBar1, QStringLiteral("B_Primeira"), QStringLiteral("|<"),
                       QStringLiteral("Primeira página"));
    B_Anterior = botao(ToolBar1, QStringLiteral("B_Anterior"), QStringLiteral("<"),
                       QStringLiteral("Página anterior"));
    B_Proxima = botao(ToolBar1, QStringLiteral("B_Proxima"), QStringLiteral(">"),
                      QStringLiteral("Próxima página"));
    B_Ultima = botao(ToolBar1, QStringLiteral("B_Ultima"), QStringLiteral(">|"),
                     QStringLiteral("Última página"));
    B_Primeira->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    B_Anterior->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    B_Proxima->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    B_Ultima->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));

    NumEdit1 = new QLineEdit(QStringLiteral("1"));
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setAlignment(Qt::AlignCenter);
    // The range is wider than the real page range, which changes with the report. IrParaPagina
    // does the actual check, and a 0 simply brings the current number back.
    NumEdit1->setValidator(new QIntValidator(0, 999999, NumEdit1));
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->setMaximumWidth(80);
    NumEdit1->installEventFilter(this);
    campoComTitulo(ToolBar1, QStringLiteral("Paginação"), NumEdit1);

    AdrockComboBox1 = new QComboBox;
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    for (const EntradaZoom& z : kZoom)
        AdrockComboBox1->addItem(QString::fromUtf8(z.texto));
    campoComTitulo(ToolBar1, QStringLiteral("Zoom"), AdrockComboBox1);

    ppViewer1 = new QPrintPreviewWidget(&impressora_, this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->setFocusPolicy(Qt::NoFocus);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar1);
    layout->addWidget(ppViewer1, 1);
    layout->addWidget(L_Status);

    PopupMenu1 = new QMenu(this);
    Imprime1 = PopupMenu1->addAction(QStringLiteral("Imprime"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    IrParaPagina1 = PopupMenu1->addAction(QStringLiteral("Ir para página ..."));
    IrParaPagina1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->addAction(QStringLiteral("Zoom"));
    Zoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = PopupMenu1->addAction(QStringLiteral("Sair"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // Adding the actions to the dialog as well makes their shortcuts work while the pop-up menu is
    // closed.
    addActions(PopupMenu1->actions());
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& ponto) { PopupMenu1->popup(mapToGlobal(ponto)); });

    connect(ppViewer1, &QPrintPreviewWidget::paintRequested, this, &TF_Preview::pintar);
    connect(ppViewer1, &QPrintPreviewWidget::previewChanged, this, &TF_Preview::atualizarPagina);
    connect(B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(Sair1, &QAction::triggered, this, &QDialog::reject);
    connect(B_Imprime, &QToolButton::clicked, this, &TF_Preview::B_ImprimeClick);
    connect(Imprime1, &QAction::triggered, this, &TF_Preview::B_ImprimeClick);
    connect(IrParaPagina1, &QAction::triggered, this, [this] {
        NumEdit1->setFocus();
        NumEdit1->selectAll();
    });
    connect(Zoom1, &QAction::triggered, this, [this] { AdrockComboBox1->setFocus(); });
    connect(B_Primeira, &QToolButton::clicked, this, [this] { IrParaPagina(1); });
    connect(B_Anterior, &QToolButton::clicked, this,
            [this] { IrParaPagina(ppViewer1->currentPage() - 1); });
    connect(B_Proxima, &QToolButton::clicked, this,
            [this] { IrParaPagina(ppViewer1->currentPage() + 1); });
    connect(B_Ultima, &QToolButton::clicked, this,
            [this] { IrParaPagina(ppViewer1->pageCount()); });
    connect(NumEdit1, &QLineEdit::editingFinished, this,
            [this] { IrParaPagina(NumEdit1->text().toInt()); });
    // activated is emitted for a choice by the user, not for setCurrentIndex, so showEvent has to
    // call AplicarZoom itself. The focus goes back to the page field to keep the navigation keys
    // working.
    connect(AdrockComboBox1, &QComboBox::activated, this, [this](int indice) {
        AplicarZoom(indice);
        NumEdit1->setFocus();
    });
}

TF_Preview::~TF_Preview() = default;

// Report must outlive the call; the pointer is dropped when the window closes, so later paint
// requests draw nothing. The page layout is set before exec() so that the first render already
// uses it. A drawing error reaches the caller from here, after the dialog has closed.
void TF_Preview::Execute(RelatorioImprimivel& Report) {
    relatorio_ = &Report;
    erro_ = nullptr;
    impressora_.setPageLayout(Report.LayoutPagina());
    setWindowState(windowState() | Qt::WindowMaximized);
    exec();
    relatorio_ = nullptr;
    if (erro_) std::rethrow_exception(std::exchange(erro_, nullptr));
}

void TF_Preview::showEvent(QShowEvent* event) {
    // Rearms rendering, so a window that is shown again draws the report it was given this time.
    // The focus request at the end is what sets the render going.
    Executed = false;
    AdrockComboBox1->setCurrentIndex(0);
    AplicarZoom(0);
    QDialog::showEvent(event);
    NumEdit1->setFocus();
}

void TF_Preview::renderizar() {
    renderizacaoPendente_ = false;
    // The queued call may arrive after the window was closed, or after a render was already done.
    if (Executed || !isVisible()) return;
    // Must be set before updatePreview(), which requests the painting while it runs; pintar would
    // otherwise ignore the request and leave the preview blank.
    Executed = true;
    ppViewer1->updatePreview();
    // Closing the window ends exec(), and Execute then rethrows the error.
    if (erro_) reject();
}

void TF_Preview::pintar(QPrinter* impressora) {
    // The viewer asks for pages as soon as it is shown; the report is painted only once the
    // window has rendered it (and for printing afterwards).
    if (!relatorio_ || !Executed) return;
    try {
        relatorio_->Desenhar(*impressora);
    } catch (...) {
        // An exception must not pass through the signal that called this slot, so it is kept until
        // the viewer has returned.
        erro_ = std::current_exception();
    }
}

void TF_Preview::atualizarPagina() {
    const int pagina = ppViewer1->currentPage();
    // Setting the text clears the selection and moves the cursor, so a focused field that already
    // holds this number is left alone. In any other case the current page replaces what was typed.
    if (!NumEdit1->hasFocus() || NumEdit1->text().toInt() != pagina)
        NumEdit1->setText(QString::number(pagina));
    L_Status->setText(
        ppViewer1->pageCount() > 0
            ? QStringLiteral("Página %1 de %2").arg(pagina).arg(ppViewer1->pageCount())
            : QString());
}

// Pages count from 1. A number out of range does not scroll, and the field returns to the current
// page: with 5 pages, typing 9 on page 2 shows 2 again. This also lets the previous and next
// buttons pass 0 or one past the last page without a check of their own.
void TF_Preview::IrParaPagina(int pagina) {
    if (pagina >= 1 && pagina <= ppViewer1->pageCount()) {
        ppViewer1->setCurrentPage(pagina);
        // The viewer scrolls only when the page changes: show its top also when it does not.
        mostrarInicio(pagina);
    }
    atualizarPagina();
}

void TF_Preview::AplicarZoom(int indice) {
    if (indice < 0 || indice >= int(std::size(kZoom))) return;
    const EntradaZoom& z = kZoom[indice];
    // setZoomFactor also switches the viewer to custom zoom, so no separate mode change is needed.
    if (z.modo == QPrintPreviewWidget::CustomZoom)
        ppViewer1->setZoomFactor(z.fator);
    else
        ppViewer1->setZoomMode(z.modo);
}

void TF_Preview::B_ImprimeClick() {
    host::ExecutarProtegido([this] {
        if (!relatorio_) return;
        // Clears an earlier error so that the check after print() concerns this printing alone.
        // Emptying erro_ on the rethrow keeps Execute from raising the same error again when the
        // window closes.
        erro_ = nullptr;
        ppViewer1->print();
        if (erro_) std::rethrow_exception(std::exchange(erro_, nullptr));
    });
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NumEdit1) {
        if (event->type() == QEvent::FocusIn && !Executed && !renderizacaoPendente_) {
            // Rendered once the window is up: the focus arrives while exec() is still showing
            // it, before its event loop runs.
            renderizacaoPendente_ = true;
            // The pending flag keeps repeated focus events from queuing a second render before the
            // first one has run.
            QMetaObject::invokeMethod(this, &TF_Preview::renderizar, Qt::QueuedConnection);
        } else if (event->type() == QEvent::ShortcutOverride) {
            // The pop-up menu's shortcuts win over the field's own (Ctrl+Z is not undo here).
            auto* tecla = static_cast<QKeyEvent*>(event);
            const QKeySequence sequencia(tecla->keyCombination());
            for (QAction* acao : PopupMenu1->actions()) {
                if (acao->shortcut() == sequencia && tecla->key() != Qt::Key_Escape) {
                    // Ignoring the event leaves the key to the shortcut system, and returning true
                    // keeps the field from claiming it first. Ctrl+Z thus reaches Zoom1.
                    event->ignore();
                    return true;
                }
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* tecla = static_cast<QKeyEvent*>(event);
            // A handled key is swallowed, so the arrows scroll the page instead of moving the
            // cursor in the field.
            if (teclaCampoPagina(tecla->key(), tecla->modifiers())) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Returns whether the key was used. Digits, Backspace and other editing keys give false and go on
// to the field.
bool TF_Preview::teclaCampoPagina(int tecla, Qt::KeyboardModifiers modificadores) {
    const int pagina = ppViewer1->currentPage();
    const bool ctrl = modificadores & Qt::ControlModifier;
    // In viewport coordinates: a top below 0 means that the start of the page is scrolled out of
    // view. A page that is not found gives an empty rectangle (top 0, bottom -1), and then the
    // page limits alone decide about changing page.
    const QRect retangulo = retanguloPagina(pagina);
    QGraphicsView* vista = ppViewer1->findChild<QGraphicsView*>();
    const int alturaVista = vista ? vista->viewport()->height() : 0;
    switch (tecla) {
        case Qt::Key_PageUp:
            // Scrolls up within the page until its top is in view, then moves to the end of the
            // previous page, so reading backwards continues where that page stops. IrParaPagina
            // shows the top first, hence the mostrarFim after it.
            if (retangulo.top() >= 0 && pagina > 1) {
                IrParaPagina(pagina - 1);
                mostrarFim(pagina - 1);
            } else {
                rolar(0, -kPassosPagina);
            }
            return true;
        case Qt::Key_PageDown:
            // In a view 600 high, a page bottom at 900 scrolls on, while one at 580 moves to the
            // next page.
            if (retangulo.bottom() <= alturaVista && pagina < ppViewer1->pageCount()) {
                IrParaPagina(pagina + 1);
            } else {
                rolar(0, kPassosPagina);
            }
            return true;
        case Qt::Key_Home:
            if (ctrl)
                IrParaPagina(1);
            else
                mostrarInicio(pagina);
            return true;
        case Qt::Key_End:
            if (ctrl)
                IrParaPagina(ppViewer1->pageCount());
            else
                mostrarFim(pagina);
            return true;
        case Qt::Key_Up:
            rolar(0, -1);
            return true;
        case Qt::Key_Down:
            rolar(0, 1);
            return true;
        case Qt::Key_Left:
            rolar(-1, 0);
            return true;
        case Qt::Key_Right:
            rolar(1, 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key is consumed here, so the field does not also emit editingFinished for it.
            IrParaPagina(NumEdit1->text().toInt());
            return true;
        default:
            return false;
    }
}

// Finds the page's place in the viewer's internal graphics view, relative to the visible area. The
// result changes with each scroll, so it has to be fetched again after moving. Without a view, a
// scene or such a page it is empty, which the callers test with isNull().
QRect TF_Preview::retanguloPagina(int pagina) const {
    QGraphicsView* vista = ppViewer1->findChild<QGraphicsView*>();
    if (!vista || !vista->scene()) return {};
    // The viewer stacks its pages top to bottom, one item each.
    QList<QGraphicsItem*> paginas;
    for (QGraphicsItem* item : vista->scene()->items())
        if (!item->parentItem()) paginas.append(item);
    // The scene returns items in stacking order, so they are sorted by position to make index
    // pagina - 1 the requested page.
    std::sort(paginas.begin(), paginas.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return a->sceneBoundingRect().top() < b->sceneBoundingRect().top();
    });
    if (pagina < 1 || pagina > paginas.size()) return {};
    return vista->mapFromScene(paginas[pagina - 1]->sceneBoundingRect()).boundingRect();
}

void TF_Preview::mostrarInicio(int pagina) {
    QGraphicsView* vista = ppViewer1->findChild<QGraphicsView*>();
    const QRect r = retanguloPagina(pagina);
    if (!vista || r.isNull()) return;
    QScrollBar* barra = vista->verticalScrollBar();
    // The rectangle is relative to the view, so its top is exactly the distance to scroll: with
    // the bar at 1000 and a top of -150, the bar goes to 850 and the page starts at the upper
    // edge. The bar limits values beyond its range.
    barra->setValue(barra->value() + r.top());
}

void TF_Preview::mostrarFim(int pagina) {
    QGraphicsView* vista = ppViewer1->findChild<QGraphicsView*>();
    const QRect r = retanguloPagina(pagina);
    if (!vista || r.isNull()) return;
    // A page that fits in the view is aligned by its top, since its end is then visible as well.
    if (r.height() <= vista->viewport()->height()) return mostrarInicio(pagina);
    QScrollBar* barra = vista->verticalScrollBar();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the bar at 500, a
    // bottom of 1299 and a view of 600, the bar goes to 1200 and the last row lands on 599.
    barra->setValue(barra->value() + r.bottom() + 1 - vista->viewport()->height());
}

// Negative steps go left or up. The distance follows each bar's own single step, and setValue
// stops at the ends of the range.
void TF_Preview::rolar(int passosHorizontais, int passosVerticais) {
    QGraphicsView* vista = ppViewer1->findChild<QGraphicsView*>();
    if (!vista) return;
    QScrollBar* h = vista->horizontalScrollBar();
    QScrollBar* v = vista->verticalScrollBar();
    h->setValue(h->value() + passosHorizontais * h->singleStep());
    v->setValue(v->value() + passosVerticais * v->singleStep());
}

}  // namespace esteira::dialogs
