// The station window's controls and their layout; behaviour lives in producao_automatizada.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "station/contadores/cor_erro.h"
#include "station/contadores/modelo_registros.h"
#include "station/janela/espera_operador.h"
#include "station/janela/estado_linha.h"
#include "station/janela/faixa_alarme.h"
#include "station/janela/painel_contadores.h"
#include "station/janela/painel_ultima_etiqueta.h"
#include "station/janela/producao_automatizada.h"
#include "station/janela/vigia_impressora.h"

namespace esteira::station {

namespace {

// Lines the monitoring log keeps: the last few hundred boxes of a line.
constexpr int kLinhasMonitoragem = 1000;

// Passes the constructor arguments first and the parent last, so it fits only types whose
// constructor takes its parent in that place: criar<QLabel>(this, "lblLinha", text) becomes new
// QLabel(text, this). The parent owns the result, so a local pointer such as lblLinha may go out
// of scope without a delete.
template <typename Controle, typename... Argumentos>
Controle* criar(QWidget* pai, const char* nome, Argumentos&&... argumentos) {
    auto* controle = new Controle(std::forward<Argumentos>(argumentos)..., pai);
    controle->setObjectName(QString::fromLatin1(nome));
    return controle;
}

QFrame* quadradoLegenda(QWidget* pai, const QColor& cor, const char* nome) {
    auto* quadrado = criar<QFrame>(pai, nome);
    quadrado->setFixedSize(16, 16);
    quadrado->setFrameShape(QFrame::Box);
    // Without this the frame would not paint the palette's Window colour set below, and the square
    // would show only its outline.
    quadrado->setAutoFillBackground(true);
    QPalette paleta = quadrado->palette();
    paleta.setColor(QPalette::Window, cor);
    quadrado->setPalette(paleta);
    return quadrado;
}

}  // namespace

// Creates the controls first and arranges them afterwards. It must run once per window, since Qt
// refuses a second layout on the same widget and the member pointers would be overwritten. estado_
// has to exist by then, because several children are given its alarms. No signals are connected
// here.
void TF_ProducaoAutomatizada::montarTela() {
    // Line, date and workstation.
    auto* lblLinha = criar<QLabel>(this, "lblLinha", QStringLiteral("Linha de Produção"));
    DBLookupComboBox1 = criar<QComboBox>(this, "DBLookupComboBox1");
    DBLookupComboBox1->setMinimumWidth(260);
    auto* lblData = criar<QLabel>(this, "lblData", QStringLiteral("Data de Produção"));
    cxDateEdit1 = criar<QDateEdit>(this, "cxDateEdit1");
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    auto* lblEstacao = criar<QLabel>(this, "lblEstacao", QStringLiteral("Estação de Trabalho"));
    edtestacao = criar<QLineEdit>(this, "edtestacao");
    edtestacao->setEnabled(false);

    // The frame fills itself from its palette, and the flat button inside it lets that colour
    // show.
    pnInicio = criar<QFrame>(this, "pnInicio");
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(120, 44);
    btnInicio = criar<QPushButton>(pnInicio, "btnInicio", QStringLiteral("Iniciar"));
    btnInicio->setFlat(true);
    QFont fonteBotao = btnInicio->font();
    fonteBotao.setBold(true);
    // Relative to the default font: a 9-point default gives 13 points.
    fonteBotao.setPointSize(fonteBotao.pointSize() + 4);
    btnInicio->setFont(fonteBotao);
    auto* layoutPainel = new QHBoxLayout(pnInicio);
    // The margin leaves a rim of the frame's own colour around the button.
    layoutPainel->setContentsMargins(4, 4, 4, 4);
    layoutPainel->addWidget(btnInicio);

    btnatualizar = criar<QToolButton>(this, "btnatualizar");
    btnatualizar->setText(QStringLiteral("↻"));
    btnatualizar->setToolTip(QStringLiteral("Atualiza Informações"));
    btnTabelaErros = criar<QToolButton>(this, "btnTabelaErros");
    btnTabelaErros->setText(QStringLiteral("?"));
    btnTabelaErros->setToolTip(QStringLiteral("Tabela de Erros PLC/ERP"));

    Button2 = criar<QPushButton>(this, "Button2", QStringLiteral("Button2"));
    // Hidden but still placed in the grid below; a hidden widget takes no room in a layout.
    Button2->setVisible(false);

    // The text matches the stopped state in which the window is built.
    edtprogresso = criar<QLineEdit>(this, "edtprogresso", QStringLiteral("Parado"));
    edtprogresso->setReadOnly(true);
    QFont fonteStatus = edtprogresso->font();
    fonteStatus.setPointSize(fonteStatus.pointSize() * 2);
    fonteStatus.setBold(true);
    edtprogresso->setFont(fonteStatus);
    // Takes the status line as its argument, so edtprogresso must be created first. No member
    // keeps the pointer: the object lives as long as the window and can be found by its object
    // name.
    criar<EsperaOperador>(this, "esperaOperador", edtprogresso);

    MainTable = criar<ModeloRegistros>(this, "MainTable");
    cxGrid1 = criar<QTableView>(this, "cxGrid1");
    // A view does not take ownership of its model; the window owns both as their parent.
    cxGrid1->setModel(MainTable);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Columns as wide as their content (measured on the first rows); the message, last, takes
    // the rest.
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Limits how many rows each measurement looks at, so its cost does not grow with the day's
    // records. A longer value outside those rows does not widen its column.
    cxGrid1->horizontalHeader()->setResizeContentsPrecision(64);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->verticalHeader()->setVisible(false);
    // Rows stay in the order the model gives them; a click on a header does not reorder them.
    cxGrid1->setSortingEnabled(false);
    pnContadores = criar<PainelContadores>(this, "pnContadores");
    pnUltimaEtiqueta = criar<PainelUltimaEtiqueta>(this, "pnUltimaEtiqueta");
    pnAlarme = criar<FaixaAlarme>(this, "pnAlarme", estado_->alarmes);
    vigiaImpressora_ = criar<VigiaImpressora>(this, "vigiaImpressora", estado_->alarmes);
    // Created after the printer watch, which is dereferenced here. The callback holds its own
    // shared_ptr to the state rather than the window, so the state stays alive for as long as the
    // callback does.
    estadoLinha_ = criar<EstadoLinhaAutomatizada>(
        this, "estadoLinha", estado_->alarmes, *vigiaImpressora_,
        [estado = estado_](const QString& texto) { estado->Monitoragem(texto); });

    // Legend.
    lblTituloLegenda = criar<QLabel>(this, "lblTituloLegenda", QStringLiteral("Legendas:"));
    // The legend takes its colours from cor_erro.h instead of repeating them, so a change there
    // reaches these squares too.
    pnERROR_9999 = quadradoLegenda(this, kCorErro9999, "pnERROR_9999");
    lbERROR_9999 = criar<QLabel>(this, "lbERROR_9999", QStringLiteral("Erros gerais"));
    pnERROR_0005 = quadradoLegenda(this, kCorErro0005, "pnERROR_0005");
    lbERROR_0005 = criar<QLabel>(this, "lbERROR_0005", QStringLiteral("Caixa já utilizada"));
    lblTituloAtalho = criar<QLabel>(this, "lblTituloAtalho", QStringLiteral("F10"));
    QFont fonteAtalho = lblTituloAtalho->font();
    fonteAtalho.setBold(true);
    lblTituloAtalho->setFont(fonteAtalho);
    Label4 = criar<QLabel>(this, "Label4", QStringLiteral("- Parar Automação Asuan"));

    cbMonitorar = criar<QCheckBox>(this, "cbMonitorar", QStringLiteral("Monitorar"));
    cbReiniciaThread = criar<QCheckBox>(this, "cbReiniciaThread",
                                        QStringLiteral("Reiniciar Processo Automaticamente"));
    // Out of the operator's sight, yet its checked state can still be read and set by code.
    cbReiniciaThread->setVisible(false);
    mmMonitorar = criar<QPlainTextEdit>(this, "mmMonitorar");
    mmMonitorar->setReadOnly(true);
    // A line runs all day with a few lines per box: the oldest go, so the station's memory stays
    // flat however many boxes pass.
    mmMonitorar->setMaximumBlockCount(kLinhasMonitoragem);
    // While hidden, the log gives its share of the height to the grid area above it.
    mmMonitorar->setVisible(false);

    // The timers and the socket are created idle: no interval is set, nothing is started and no
    // connection is opened here.
    TimerThread = criar<QTimer>(this, "TimerThread");
    TimerContadores = criar<QTimer>(this, "TimerContadores");
    ssClientAutomatizacao = criar<QTcpSocket>(this, "ssClientAutomatizacao");

    // Captions go in row 0 and their controls in row 1. Column 6 holds nothing and takes the spare
    // width, which pushes the start panel in column 7, two rows high, to the right edge.
    auto* topo = new QGridLayout;
    topo->addWidget(lblLinha, 0, 0);
    topo->addWidget(DBLookupComboBox1, 1, 0);
    topo->addWidget(lblData, 0, 1);
    topo->addWidget(cxDateEdit1, 1, 1);
    topo->addWidget(lblEstacao, 0, 2);
    topo->addWidget(edtestacao, 1, 2);
    topo->addWidget(btnatualizar, 1, 3);
    topo->addWidget(btnTabelaErros, 1, 4);
    topo->addWidget(Button2, 1, 5);
    topo->setColumnStretch(6, 1);
    topo->addWidget(pnInicio, 0, 7, 2, 1);
    auto* legenda = new QHBoxLayout;
    legenda->addWidget(lblTituloLegenda);
    legenda->addWidget(pnERROR_9999);
    legenda->addWidget(lbERROR_9999);
    legenda->addSpacing(12);
    legenda->addWidget(pnERROR_0005);
    legenda->addWidget(lbERROR_0005);
    legenda->addSpacing(24);
    legenda->addWidget(lblTituloAtalho);
    legenda->addWidget(Label4);
    // Keeps the legend at the left and sends the check boxes to the right edge.
    legenda->addStretch();
    legenda->addWidget(cbReiniciaThread);
    legenda->addWidget(cbMonitorar);
    // Constructed on the window, this becomes its main layout. The layouts made without a parent
    // are adopted by the addLayout calls, which also give them their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topo);
    layout->addWidget(pnAlarme);
    layout->addWidget(edtprogresso);
    auto* grade = new QHBoxLayout;
    // Stretch 4 to 1: of 1000 pixels of width the grid gets about 800 and the side column 200,
    // unless a minimum size asks for more.
    grade->addWidget(cxGrid1, 4);
    auto* lateral = new QVBoxLayout;
    lateral->addWidget(pnContadores, 3);
    lateral->addWidget(pnUltimaEtiqueta, 2);
    grade->addLayout(lateral, 1);
    // Together with the 1 given to the log below, the grid area gets three parts of the spare
    // height and a visible log one.
    layout->addLayout(grade, 3);
    layout->addLayout(legenda);
    layout->addWidget(mmMonitorar, 1);
}

}  // namespace esteira::station
