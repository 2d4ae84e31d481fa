#include "station/janela/producao_automatizada.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <cstdio>

#include "db/database_error.h"
#include "host/canal_operador.h"
#include "host/configuracao.h"
#include "host/guarda_evento.h"
#include "host/rotinas_banco.h"
#include "host/sem_tela.h"
#include "station/comum/consultas_estacao.h"
#include "station/contadores/contadores_linha.h"
#include "station/contadores/modelo_registros.h"
#include "station/janela/estado_linha.h"
#include "station/janela/painel_contadores.h"
#include "station/janela/painel_ultima_etiqueta.h"
#include "station/janela/relatorio_erros.h"
#include "station/janela/vigia_impressora.h"
#include "station/leitura/leitor_linha.h"

namespace esteira::station {

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
QPointer<ThreadLeituraBase> ThreadLeituraAtual;

namespace {

const QString kIniciar = QStringLiteral("Iniciar");
const QString kParar = QStringLiteral("Parar");
const QString kMotivoParada = QStringLiteral("linha parada pelo operador");
const QString kParado = QStringLiteral("Parado");
constexpr int kIntervaloReinicio = 1500000;  // 25 minutes
// How long closing, LibExit and the restart wait for a stopped reading thread to finish its box.
constexpr int kPrazoFimThreadMs = 15000;

void protegido(const std::function<void()>& corpo) {
    host::ExecutarProtegido(corpo);
}

// The line's IMPRIME_ETIQUETA_ERRO as an integer; raises a clear error when it is null or no
// number (the start of that line is refused).
int ImprimeEtiquetaErroDaLinha(const Registro& linha) {
    const db::Field campo = linha.campo(QStringLiteral("IMPRIME_ETIQUETA_ERRO"));
    bool ok = false;
    double valor = 0;
    if (!campo.isNull()) valor = campo.value().toString().trimmed().toDouble(&ok);
    if (!ok) {
        throw db::DatabaseError(
            QStringLiteral("A linha de produção \"%1\" não tem IMPRIME_ETIQUETA_ERRO definido "
                           "(valor '%2' não é um número inteiro válido).")
                .arg(linha.campo(QStringLiteral("descricao")).asString(), campo.asString()));
    }
    return int(std::lround(valor));
}

}  // namespace

TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(FabricaThread fabrica, QWidget* parent)
    : QWidget(parent, Qt::Window),
      estado_(new EstadoEstacao,
              [](EstadoEstacao* e) {
                  // The reading thread may let go last; the state then dies on its own thread.
                  if (e->thread() == QThread::currentThread())
                      delete e;
                  else
                      e->deleteLater();
              }),
      fabricaThread_(std::move(fabrica)) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    setWindowTitle(QStringLiteral("Produção Automática"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1024, 700);

    Q_Processo.setSql(consultas::Processo());
    Q_ParametrosProducao.setSql(consultas::ParametrosProducao());

    montarTela();
    TimerThread->setInterval(kIntervaloReinicio);
    definirCorPainel(kCinza);
    pnInicio->setEnabled(false);
    conectarEventos();
    estado_->definirEcoSaidaPadrao(host::ExecucaoSemTela());
    estado_->alarmes.definirEcoSaidaPadrao(host::ExecucaoSemTela());
    // Without a screen nobody sees the window: it is still shown (its show handler sets the
    // station up) but never painted; repainting the grid after every box cost more CPU than
    // the box itself. Nor are the grid's columns sized to their content: measuring the cells'
    // text after every reload was a fifth of the station's CPU.
    if (host::ExecucaoSemTela()) {
        setUpdatesEnabled(false);
        cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    }

    // The window sees keys before its controls.
    qApp->installEventFilter(this);
    F_ProducaoAutomatizada = this;
}

void TF_ProducaoAutomatizada::conectarEventos() {
    // Status line: red while the station is stopped ("Parado", or "Parado: " and the reason).
    const auto corStatus = [this](const QString& texto) {
        QPalette paleta = edtprogresso->palette();
        const bool parado = texto == kParado || texto.startsWith(kParado + QStringLiteral(": "));
        paleta.setColor(QPalette::Text, parado ? QColor(Qt::red) : QColor(Qt::black));
        edtprogresso->setPalette(paleta);
    };
    corStatus(edtprogresso->text());
    connect(edtprogresso, &QLineEdit::textChanged, this, corStatus);
    // The reading thread reads the restart choice from the shared state, never the widget.
    estado_->cbReiniciaThread = cbReiniciaThread->isChecked();
    connect(cbReiniciaThread, &QCheckBox::toggled, this,
            [this](bool marcado) { estado_->cbReiniciaThread = marcado; });
    if (host::ExecucaoSemTela()) {
        // Without a screen every status change is also shown on standard output.
        connect(edtprogresso, &QLineEdit::textChanged, this, [](const QString& texto) {
            std::fputs(("Status: " + texto + u'\n').toLocal8Bit().constData(), stdout);
            std::fflush(stdout);
        });
    }

    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this](int linha) { protegido([this, linha] { selecionarLinha(linha); }); });
    DBLookupComboBox1->installEventFilter(this);
    connect(cxDateEdit1, &QDateEdit::dateChanged, this,
            [this] { protegido([this] { AtualizarBotaoInicio(); }); });
    connect(btnInicio, &QPushButton::clicked, this,
            [this] { protegido([this] { btnInicioClick(); }); });
    connect(btnatualizar, &QToolButton::clicked, this,
            [this] { protegido([this] { btnatualizarClick(); }); });
    connect(pnContadores, &PainelContadores::filtroAlterado, this,
            [this] { protegido([this] { btnatualizarClick(); }); });
    if (host::ExecucaoSemTela()) {
        // Nobody sees the panel: the counters go to standard output once a minute.
        TimerContadores->setInterval(60 * 1000);
        connect(TimerContadores, &QTimer::timeout, this, [this] {
            protegido([this] {
                atualizarContadores();
                if (idLinhaAtual() == 0) return;
                std::fputs(
                    (TextoContadores(pnContadores->contadores()) + u'\n').toLocal8Bit().constData(),
                    stdout);
                std::fflush(stdout);
            });
        });
        TimerContadores->start();
    }
    // Nobody sees the label's picture without a screen: it is not drawn.
    if (!host::ExecucaoSemTela())
        connect(vigiaImpressora_, &VigiaImpressora::etiquetaImpressa, pnUltimaEtiqueta,
                &PainelUltimaEtiqueta::mostrar);
    connect(btnTabelaErros, &QToolButton::clicked, this,
            [this] { protegido([this] { btnTabelaErrosClick(this); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { protegido([this] { Button2Click(); }); });
    connect(cbMonitorar, &QCheckBox::toggled, this,
            [this](bool marcado) { protegido([this, marcado] { cbMonitorarClick(marcado); }); });
    connect(TimerThread, &QTimer::timeout, this,
            [this] { protegido([this] { TimerThreadTimer(); }); });
    // Without a screen the monitoring lines go to the standard output only: laying them out in
    // a log box nobody sees took more of the station's CPU than its label.
    if (!host::ExecucaoSemTela()) {
        connect(estado_.get(), &EstadoEstacao::linhasMonitoragem, this,
                [this](const QStringList& linhas) {
                    for (const QString& linha : linhas)
                        mmMonitorar->appendPlainText(linha);
                });
    }
}

TF_ProducaoAutomatizada::~TF_ProducaoAutomatizada() {
    if (!fechado_) FormClose();
}

void TF_ProducaoAutomatizada::definirCorPainel(const QColor& cor) {
    QPalette paleta = pnInicio->palette();
    paleta.setColor(QPalette::Window, cor);
    pnInicio->setPalette(paleta);
}

bool TF_ProducaoAutomatizada::emExecucao() const {
    return btnInicio->text() == kParar;
}

void TF_ProducaoAutomatizada::definirBordas(bool fechavel) {
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (fechavel) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (windowFlags() == flags) return;
    const bool visivel = isVisible();
    const Qt::WindowStates estados = windowState();
    setWindowFlags(flags);  // hides the window
    if (visivel) {
        setWindowState(estados);
        show();
    }
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (formShowFeito_) return;
    formShowFeito_ = true;
    protegido([this] { FormShow(); });
}

void TF_ProducaoAutomatizada::FormShow() {
    definirBordas(true);
    setWindowState(windowState() | Qt::WindowMaximized);
    abrirLinhas();
    AtualizarBotaoInicio();
    cxDateEdit1->setDate(host::DataServidor().date());
    edtestacao->setText(host::NomeTerminal());

    const Registro linha = estado_->linhaAtual();
    const QVariant empresa =
        linha.vazio() ? QVariant() : linha.valor(QStringLiteral("codigo_empresa"));
    Q_Parametros.setSql(consultas::Parametros(Q_Parametros.connection().engine()));
    Q_Parametros.bind(QStringLiteral("codigo_empresa"), empresa, db::ParamType::Float);
    Q_Parametros.open();
    estado_->definirParametros(Registro::daLinhaAtual(Q_Parametros));
    Q_ParametrosProducao.bind(QStringLiteral("CODIGO_EMPRESA"), empresa, db::ParamType::Float);
    Q_ParametrosProducao.bind(QStringLiteral("NOME_ESTACAO"), edtestacao->text(),
                              db::ParamType::Text);
    Q_ParametrosProducao.open();
    estado_->definirParametrosProducao(Registro::daLinhaAtual(Q_ParametrosProducao));

    edtprogresso->setText(QStringLiteral("Aguardando iniciar o processo..."));
    TimerThread->stop();
    TimerThread->setInterval(kIntervaloReinicio);
    estado_->codControleConexao = 10;
    AtualizarBotaoInicio();
    if (host::ExecucaoSemTela()) cbMonitorar->setChecked(true);
    btnatualizarClick();
    QStringList linhas;
    for (int i = 0; i < DBLookupComboBox1->count(); ++i)
        linhas.append(DBLookupComboBox1->itemText(i));
    Monitoragem(QStringLiteral("Estação %1 - linhas de produção: %2")
                    .arg(edtestacao->text(), linhas.join(QStringLiteral(", "))));
    Monitoragem(QStringLiteral("%1%2 registro(s) em %3")
                    .arg(MainTable->rowCount())
                    .arg(MainTable->canFetchMore() ? QStringLiteral(" ou mais") : QString())
                    .arg(cxDateEdit1->date().toString(QStringLiteral("dd/MM/yyyy"))));
}

void TF_ProducaoAutomatizada::abrirLinhas() {
    Q_Empresa.close();
    Q_Empresa.setSql(consultas::Empresa(Q_Empresa.connection().engine()));
    Q_Empresa.open();
    DBLookupComboBox1->clear();
    for (Q_Empresa.first(); !Q_Empresa.eof(); Q_Empresa.next()) {
        DBLookupComboBox1->addItem(Q_Empresa.field(QStringLiteral("descricao")).asString(),
                                   Q_Empresa.field(QStringLiteral("id_linha_producao")).value());
    }
    // The first row is current; the list shows no line until the operator chooses one.
    DBLookupComboBox1->setCurrentIndex(-1);
    Q_Empresa.first();
    estado_->definirLinhaAtual(Registro::daLinhaAtual(Q_Empresa));
    mostrarFornecedor();
    AtualizarBotaoInicio();
    reabrirProcesso();
}

void TF_ProducaoAutomatizada::mostrarFornecedor() {
    const Registro linha = estado_->linhaAtual();
    const QString fornecedor =
        linha.vazio() ? QString()
                      : linha.campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString();
    setWindowTitle(TituloJanelaLinha(FornecedorDaLinha(fornecedor)));
    // F10 stops the chosen line, whichever its supplier.
    if (!fornecedor.isEmpty()) Label4->setText(QStringLiteral("- Parar Automação ") + fornecedor);
}

void TF_ProducaoAutomatizada::selecionarLinha(int linha) {
    if (linha < 0 || linha >= Q_Empresa.recordCount()) return;
    if (DBLookupComboBox1->currentIndex() != linha) DBLookupComboBox1->setCurrentIndex(linha);
    // Choosing a line shows its records as they are now, also when it already was current (the
    // first line is current while the list still shows none).
    if (Q_Empresa.recNo() == linha && !estado_->linhaAtual().vazio()) {
        AtualizarBotaoInicio();
        btnatualizarClick();
        return;
    }
    Q_Empresa.first();
    for (int i = 0; i < linha; ++i)
        Q_Empresa.next();
    estado_->definirLinhaAtual(Registro::daLinhaAtual(Q_Empresa));
    mostrarFornecedor();
    AtualizarBotaoInicio();
    reabrirProcesso();
    btnatualizarClick();
}

void TF_ProducaoAutomatizada::reabrirProcesso() {
    Q_Processo.close();
    const Registro linha = estado_->linhaAtual();
    Q_Processo.bind(QStringLiteral("ID_LINHA_PRODUCAO"),
                    linha.vazio() ? QVariant() : linha.valor(QStringLiteral("id_linha_producao")),
                    db::ParamType::Float);
    Q_Processo.open();
    QList<Registro> processos;
    for (qsizetype i = 0; i < Q_Processo.recordCount(); ++i) {
        processos.append(Registro::daLinha(Q_Processo.result(), i));
    }
    estado_->definirProcessos(std::move(processos));
}

void TF_ProducaoAutomatizada::AtualizarBotaoInicio() {
    const bool pronto = !edtestacao->text().isEmpty() &&
                        !DBLookupComboBox1->currentText().isEmpty() &&
                        !cxDateEdit1->text().isEmpty();
    if (pronto) {
        if (btnInicio->text() != kParar) {
            definirCorPainel(kVerde);
            pnInicio->setEnabled(true);
        } else {
            btnInicio->setText(kParar);
            definirCorPainel(kVermelho);
        }
    } else {
        definirCorPainel(kCinza);
        pnInicio->setEnabled(false);
    }
}

void TF_ProducaoAutomatizada::btnInicioClick() {
    if (montandoThread_) return;  // the start in progress shows boxes or waits for a socket
    if (btnInicio->text() == kIniciar) {
        const Registro linha = estado_->linhaAtual();
        ImprimeEtiquetaErroDaLinha(linha);
        if (!fabricaThread_) {
            throw std::runtime_error(
                "A leitura automática da linha não está disponível nesta instalação: o processo "
                "não foi iniciado.");
        }
        ThreadLeituraBase* thread = nullptr;
        {
            montandoThread_ = true;
            const auto fim = qScopeGuard([this] { montandoThread_ = false; });
            thread = fabricaThread_(JanelaLeitura{estado_, edtestacao->text(), this, edtprogresso,
                                                  [this] { btnatualizarClick(); },
                                                  [this] { mmMonitorar->clear(); }});
        }
        if (!thread) return;  // the set-up refused the start and told the operator
        // The end handler runs on the UI thread before the thread object frees itself.
        connect(thread, &QThread::finished, this,
                [this, thread] { protegido([this, thread] { ExecutarDepoisThread(thread); }); });
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        ThreadLeituraAtual = thread;
        try {
            AlterarEstadoProcesso(true);
        } catch (...) {
            // A thread that never ran never ends on its own: it goes with the failed start.
            if (!thread->isRunning() && !thread->isFinished()) delete thread;
            throw;
        }
    } else {
        estado_->vReiniciaThread = false;
        AlterarEstadoProcesso(false);
        // The periodic restart keeps the readings that wait (the new thread takes them seconds
        // later); the operator's stop may last hours.
        if (!reinicioPeriodico_) {
            paradaOperador_ = true;
            estado_->descartarLeituras(kMotivoParada);
        }
    }
}

void TF_ProducaoAutomatizada::LimparDadosLeitura(ThreadLeituraBase* thread) {
    if (thread) thread->LimparDadosLeitura();
}

void TF_ProducaoAutomatizada::AlterarEstadoProcesso(bool iniciar) {
    if (iniciar) {
        ThreadLeituraBase* thread = ThreadLeituraAtual;
        // Everything that can fail runs before the window shows anything of the running
        // state, so a failure leaves it stopped instead of looking like it runs.
        if (thread) {
            LimparDadosLeitura(thread);
            const QVariant rendimento =
                host::ValorConfiguracao(QStringLiteral("utiliza_rendimento"));
            thread->definirUtilizaRendimento(rendimento.isNull() ? QVariant(0) : rendimento);
            thread->definirIdioma(0);
        }
        definirBordas(false);
        paradaOperador_ = false;
        estado_->vErroThread = false;
        estado_->vReiniciaThread = cbReiniciaThread->isChecked();
        estado_->definirMotivoParada({});
        edtprogresso->setToolTip({});
        edtprogresso->setText(QStringLiteral("Aguardando a pesagem..."));
        btnInicio->setText(kParar);
        definirCorPainel(kVermelho);
        TimerThread->start();
        if (thread && !thread->isRunning() && !thread->isFinished()) thread->start();
        if (!estadoLinha_->executando()) estadoLinha_->iniciou(idLinhaAtual(), edtestacao->text());
        DBLookupComboBox1->setEnabled(false);
        cxDateEdit1->setEnabled(false);
    } else {
        definirBordas(true);
        edtprogresso->setText(kParado);
        btnInicio->setText(kIniciar);
        definirCorPainel(kVerde);
        TimerThread->stop();
        ssClientAutomatizacao->abort();
        if (ThreadLeituraBase* thread = ThreadLeituraAtual) {
            // A controller behind the OPC link sees the station not ready (others ignore it).
            thread->EscreverTagOPC(98, QStringLiteral("0"));
            if (!thread->Terminated()) {
                thread->DesconectarThread();
                thread->Terminate();
            }
        }
        DBLookupComboBox1->setEnabled(true);
        cxDateEdit1->setEnabled(true);
        // The periodic restart is no stop of the line.
        if (!reinicioPeriodico_) {
            estado_->alarmes.encerrarTodos();
            estadoLinha_->parou();
        }
    }
}

void TF_ProducaoAutomatizada::TimerThreadTimer() {
    // First half stops the current thread, second half creates and starts a new one once the old
    // one has let go of its devices and connection.
    const QPointer<ThreadLeituraBase> anterior = ThreadLeituraAtual.data();
    reinicioPeriodico_ = true;
    const auto fim = qScopeGuard([this] { reinicioPeriodico_ = false; });
    protegido([this] { btnInicioClick(); });
    aguardarFimThread(anterior);
    protegido([this] { btnInicioClick(); });
}

void TF_ProducaoAutomatizada::aguardarFimThread(QPointer<ThreadLeituraBase> thread) {
    const QDeadlineTimer prazo(kPrazoFimThreadMs);
    while (thread && thread->isRunning() && !prazo.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (thread) thread->wait(QDeadlineTimer(10));
    }
    // What the thread queued before it ended (its last reply, the closing of its devices) is
    // done before a successor opens the same ports.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void TF_ProducaoAutomatizada::ExecutarDepoisThread(QObject* Sender) {
    // An old thread ending after a restart leaves its successor alone.
    if (Sender && ThreadLeituraAtual && ThreadLeituraAtual.data() != Sender) return;
    edtprogresso->setText(kParado);
    // What the controller sent while the thread finished its last box is discarded too.
    if (paradaOperador_) estado_->descartarLeituras(kMotivoParada);
    if (estado_->vErroThread) AlterarEstadoProcesso(false);
    if (estado_->vErroThread && !estado_->vReiniciaThread) {
        // A stop only the operator can undo says why.
        QString motivo = estado_->motivoParada();
        if (motivo.isEmpty()) motivo = QStringLiteral("a leitura da linha terminou com erro");
        edtprogresso->setText(kParado + QStringLiteral(": ") + motivo);
        edtprogresso->setCursorPosition(0);
        edtprogresso->setToolTip(motivo);
        emit paradaPorFalha(motivo);
    }
    ThreadLeituraBase* atual = ThreadLeituraAtual;
    if (estado_->vReiniciaThread && atual && atual->Terminated()) {
        // An ended thread cannot run again: the restart builds a new one as the operator's
        // start does, once this end handler has returned and the old thread is let go.
        QTimer::singleShot(0, this, [this] {
            protegido([this] {
                if (estado_->vReiniciaThread && btnInicio->text() == kIniciar) btnInicioClick();
            });
        });
    }
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    Q_MainTable.close();
    if (Q_MainTable.sql().isEmpty()) {
        Q_MainTable.setSql(consultas::MainTable(Q_MainTable.connection().engine()));
    }
    const Registro linha = estado_->linhaAtual();
    Q_MainTable.bind(QStringLiteral("data_criacao"), cxDateEdit1->date(), db::ParamType::Date);
    Q_MainTable.bind(QStringLiteral("id_linha_producao"),
                     linha.vazio() ? QVariant() : linha.valor(QStringLiteral("id_linha_producao")),
                     db::ParamType::Float);
    const QString codigo = pnContadores->codigoFiltro();
    Q_MainTable.bind(QStringLiteral("codigo"), codigo.isEmpty() ? QVariant() : QVariant(codigo),
                     db::ParamType::Text);
    MainTable->definirPaginas(
        [this](const QVariant& idAnterior) {
            Q_MainTable.close();
            Q_MainTable.bind(QStringLiteral("id_anterior"), idAnterior, db::ParamType::Float);
            Q_MainTable.open();
            return Q_MainTable.result();
        },
        consultas::kLinhasPaginaMainTable);
    atualizarContadores();
}

void TF_ProducaoAutomatizada::atualizarContadores() {
    const qint64 linha = idLinhaAtual();
    if (linha == 0) {  // "TODAS" or none
        pnContadores->limpar();
        return;
    }
    pnContadores->mostrar(LerContadoresLinha(Q_MainTable.connection(), linha, cxDateEdit1->date(),
                                             host::DataServidor()));
}

qint64 TF_ProducaoAutomatizada::idLinhaAtual() const {
    const Registro linha = estado_->linhaAtual();
    return linha.vazio() ? 0 : linha.campo(QStringLiteral("id_linha_producao")).asInteger();
}

void TF_ProducaoAutomatizada::cbMonitorarClick(bool marcado) {
    if (marcado) mmMonitorar->clear();
    mmMonitorar->setVisible(marcado);
    estado_->definirMonitorando(marcado);
}

bool TF_ProducaoAutomatizada::PortIsOpen(int APort, const QString& AAddress) {
    QTcpSocket socket;
    socket.connectToHost(AAddress, quint16(APort));
    const bool aberta = socket.waitForConnected(200);
    socket.abort();
    return aberta;
}

void TF_ProducaoAutomatizada::Button2Click() {
    const QString endereco =
        host::valorConfiguracaoLocal(QStringLiteral("diagnostico/endereco")).toString().trimmed();
    const bool aberta = !endereco.isEmpty() && PortIsOpen(9095, endereco);
    host::mostrarAviso({windowTitle(), aberta ? QStringLiteral("OPEN") : QStringLiteral("NOT OPEN"),
                        host::IconeAviso::Informacao});
}

bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            if (pnInicio->isEnabled()) protegido([this] { btnInicioClick(); });
            return true;
        }
    }
    if (watched == DBLookupComboBox1 && event->type() == QEvent::FocusOut) {
        protegido([this] { AtualizarBotaoInicio(); });
    }
    return QWidget::eventFilter(watched, event);
}

void TF_ProducaoAutomatizada::closeEvent(QCloseEvent* event) {
    // While running the window has no close box and cannot be closed.
    if (emExecucao()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TF_ProducaoAutomatizada::FormClose() {
    fechado_ = true;
    TimerThread->stop();
    if (ThreadLeituraBase* thread = ThreadLeituraAtual) {
        ThreadLeituraAtual = nullptr;
        // The thread ends before its devices and the window go; nothing of it reaches the
        // window any more.
        QObject::disconnect(thread, nullptr, this, nullptr);
        QObject::disconnect(thread, nullptr, edtprogresso, nullptr);
        if (!thread->Terminated()) {
            thread->DesconectarThread();
            thread->Terminate();
        }
        aguardarFimThread(thread);
    }
    estado_->descartarLeituras(QStringLiteral("janela fechada"));
}

}  // namespace esteira::station
