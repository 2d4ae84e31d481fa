#pragma once

#include <QDialog>
#include <QPrinter>
#include <exception>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrintPreviewWidget;
class QToolBar;
class QToolButton;
class QAction;

namespace esteira::dialogs {

class RelatorioImprimivel;

// "Visualização": a report on screen, page by page, with navigation, zoom and printing. The
// caller creates it, runs Execute and frees it afterwards (also when Execute raises).
class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Shows Report modally and returns when the window closes. The report is rendered when the
    // page field first receives the focus; a report that fails to render closes the window and
    // its exception leaves Execute.
    void Execute(RelatorioImprimivel& Report);

    // The printer the viewer paints on and "&Imprime" prints to (the default printer).
    QPrinter& Impressora() { return impressora_; }

    // Goes to the page (1-based; out-of-range numbers are ignored) and shows it in the field.
    void IrParaPagina(int pagina);
    // Applies the zoom entry at index of AdrockComboBox1.
    void AplicarZoom(int indice);
    void B_ImprimeClick();

    QPrintPreviewWidget* ppViewer1;
    QLabel* L_Status;
    QToolBar* ToolBar1;
    QToolButton* B_Sair;
    QToolButton* B_Imprime;
    QToolButton* B_Primeira;
    QToolButton* B_Anterior;
    QToolButton* B_Proxima;
    QToolButton* B_Ultima;
    QLineEdit* NumEdit1;
    QComboBox* AdrockComboBox1;
    QMenu* PopupMenu1;
    QAction* Imprime1;
    QAction* IrParaPagina1;
    QAction* Zoom1;
    QAction* Sair1;
    // The report has been rendered into the viewer since the window was shown.
    bool Executed = false;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pintar(QPrinter* impressora);
    void renderizar();
    void atualizarPagina();
    bool teclaCampoPagina(int tecla, Qt::KeyboardModifiers modificadores);
    // The page's rectangle in viewport coordinates (empty for a page that does not exist).
    QRect retanguloPagina(int pagina) const;
    void mostrarInicio(int pagina);
    void mostrarFim(int pagina);
    void rolar(int passosHorizontais, int passosVerticais);

    QPrinter impressora_{QPrinter::HighResolution};
    RelatorioImprimivel* relatorio_ = nullptr;
    std::exception_ptr erro_;
    bool renderizacaoPendente_ = false;
};

}  // namespace esteira::dialogs
