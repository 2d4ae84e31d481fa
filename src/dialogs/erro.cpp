/*
 * Shows errors to the operator in a frameless modal window that can copy the technical text to the
 * clipboard. Translate and TranslateMensagem are the entry points: a message with the accounting
 * marker goes to the inconsistency window, any other to mostrarErro, which asks the database for a
 * friendlier text. The technical message and the displayed one are kept together for the copy
 * command. Without a screen the text goes to standard error. Standard exceptions raised on the way
 * are logged, not passed on.
 */
#include "dialogs/erro.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "db/query.h"
#include "dialogs/inconsistencia_contabil.h"
#include "host/guarda_evento.h"
#include "host/sem_tela.h"

Q_LOGGING_CATEGORY(lcErro, "esteira.dialogs.erro")

namespace esteira::dialogs {

// A QPointer turns null by itself when the window is destroyed, so test it before use.
QPointer<TF_Erro> F_Erro;

namespace {

// Searched anywhere in the message, with case respected.
const QString kMarcadorContabil = QStringLiteral("CTB_ONLINE");

}  // namespace

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, Qt::white);
    setPalette(paleta);
    resize(480, 240);

    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    icone->setAlignment(Qt::AlignTop);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    // Replaces the editor's standard menu with PopupMenu1, through the signal connected below.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setDefault(true);

    PopupMenu1 = new QMenu(this);
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    Fechar1->setShortcut(Qt::Key_Return);

    auto* corpo = new QHBoxLayout;
    corpo->addWidget(icone);
    corpo->addWidget(Memo1, 1);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(SpeedButton1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(corpo, 1);
    layout->addLayout(botoes);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(Fechar1, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            [this] { host::ExecutarProtegido([this] { Copiarinformaestcnicas1Click(); }); });
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& ponto) { PopupMenu1->popup(Memo1->mapToGlobal(ponto)); });
}

void TF_Erro::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter pintor(this);
    pintor.setPen(QColor(170, 170, 170));
    // A one-pixel outline reaches one pixel beyond the given width and height, hence the -1: at
    // 480 x 240 the right and bottom edges fall on 479 and 239, still inside the window.
    pintor.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TF_Erro::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SpeedButton1Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// done() ends the exec() started in mostrarErro and hides the window without deleting it, so the
// next error can reuse it.
void TF_Erro::SpeedButton1Click() {
    done(QDialog::Accepted);
}

QString TF_Erro::InformacoesTecnicas() const {
    return QStringLiteral("****** Mensagem Exibida ******\n") + Memo1->toPlainText() +
           QStringLiteral("\n\n****** Mensagem Técnica ******\n") + sMensagemTecnica +
           QStringLiteral("\n");
}

void TF_Erro::Copiarinformaestcnicas1Click() {
    QGuiApplication::clipboard()->setText(InformacoesTecnicas());
}

// The lookup may fail for the very reason being reported, such as a lost connection. A failed
// query, no row or a blank text therefore all lead back to the technical message.
QString TF_Erro::MensagemUsuario(const QString& mensagemTecnica) {
    try {
        db::Query q(QStringLiteral("select kesto_pkg_erro_mensagem_erro(:1) mensagem from dual"));
        q.bind(QStringLiteral("1"), mensagemTecnica);
        q.open();
        const QString mensagem =
            q.isEmpty() ? QString() : q.field(QStringLiteral("mensagem")).asString();
        if (!mensagem.trimmed().isEmpty()) return mensagem;
    } catch (const std::exception& e) {
        qCWarning(lcErro).noquote()
            << "função de mensagem indisponível:" << host::MensagemExcecao(e);
    }
    return mensagemTecnica;
}

void TF_Erro::Translate(QObject*, const std::exception& E) {
    TranslateMensagem(host::MensagemExcecao(E));
}

void TF_Erro::TranslateMensagem(const QString& mensagem) {
    try {
        if (mensagem.contains(kMarcadorContabil)) {
            processarContabilizacao();
        } else {
            mostrarErro(mensagem);
        }
    } catch (const std::exception& e) {
        // The handler never raises: what fails here is logged.
        qCCritical(lcErro).noquote() << mensagem << "|" << host::MensagemExcecao(e);
    } catch (...) {
        qCCritical(lcErro).noquote() << mensagem;
    }
}

void TF_Erro::mostrarErro(const QString& mensagem) {
    // Set together with Memo1, so the copied text always pairs the two forms of the same error.
    sMensagemTecnica = mensagem;
    Memo1->setPlainText(MensagemUsuario(mensagem));
    qCWarning(lcErro).noquote() << "erro:" << mensagem;
    // Checked before anything modal, since exec() would wait forever without an operator.
    if (host::ExecucaoSemTela()) {
        // Nobody could close a modal box: the error goes to standard error.
        std::fprintf(stderr, "%s\n", Memo1->toPlainText().toLocal8Bit().constData());
        std::fflush(stderr);
        emit exibindo(Memo1->toPlainText());
        return;
    }
    // exec() runs a nested event loop, so another error can arrive while the window is open. A
    // second exec() must not start.
    if (isVisible()) return;  // already showing an error: its text is now the newest one
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        // On a 1920 x 1080 area the centre is (959, 539); less the window's own (239, 119), it
        // lands at (720, 420).
        move(tela->availableGeometry().center() - rect().center());
    }
    emit exibindo(Memo1->toPlainText());
    SpeedButton1->setFocus();
    exec();
}

void TF_Erro::processarContabilizacao() {
    // Runs before the cleanup object exists, so if this call throws, nothing is cleared.
    db::Query(QStringLiteral(
                  "SELECT kesto_fis_pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual"))
        .open();
    // The pending rows are cleared also when showing them fails.
    struct Limpeza {
        // Also runs while an exception is unwinding, and one escaping from a destructor would end
        // the program; database failures are therefore caught and logged here.
        ~Limpeza() {
            try {
                db::Query(QStringLiteral(
                              "SELECT kesto_fis_pkg_inconsistencia_contabil_zera_inconsistencia() "
                              "FROM dual"))
                    .open();
                db::Query(QStringLiteral("DELETE FROM kesto_fis.inconsistencia_contabilizacao"))
                    .execSql();
            } catch (const std::exception& e) {
                qCCritical(lcErro).noquote()
                    << "falha ao limpar as inconsistências contábeis:" << host::MensagemExcecao(e);
            }
        }
    } limpeza;
    // Declared after limpeza, so it is destroyed first: the rows are cleared only once the window
    // is gone.
    TF_ProcessarContabilizacaoInconsistencia janela(this);
    janela.Q_Inconsistencia_Reabrir();
    // With no rows to show, the operator sees no window, but the cleanup still runs.
    if (janela.quantidadeLinhas() > 0) janela.exec();
}

}  // namespace esteira::dialogs
