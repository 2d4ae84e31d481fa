#include <QLineEdit>

#include "db/connection.h"
#include "db/database_error.h"
#include "host/guarda_evento.h"
#include "station/ciclo/estado_estacao.h"
#include "station/leitura/perifericos_linha.h"
#include "station/leitura/thread_leitura.h"
#include "station/leitura/thread_leitura_consultas.h"

// The reading thread's set-up on the UI thread: the reader of the line's supplier with its
// devices, and their disconnection.
namespace esteira::station {

TThreadLeitura::TThreadLeitura(const JanelaLeitura& janela) : estado_(janela.estado) {}

TThreadLeitura::~TThreadLeitura() {
    // Runs on the UI thread after the run has ended (or when the set-up was refused).
    if (leitor_) leitor_->encerrar();
    delete perifericos_.data();
}

TThreadLeitura* TThreadLeitura::criar(const JanelaLeitura& janela,
                                      const FabricaProcessador& processador) {
    std::unique_ptr<TThreadLeitura> thread(new TThreadLeitura(janela));
    if (!thread->construir(janela, processador)) return nullptr;
    return thread.release();
}

FabricaThread TThreadLeitura::fabrica(FabricaProcessador processador) {
    return [processador = std::move(processador)](const JanelaLeitura& janela) {
        return criar(janela, processador);
    };
}

bool TThreadLeitura::construir(const JanelaLeitura& janela, const FabricaProcessador& processador) {
    FEdit = janela.status;
    const Registro linha = estado_->linhaAtual();
    if (linha.vazio()) throw std::runtime_error("Nenhuma linha de produção selecionada.");
    // Rejected boxes of readings whose line is unknown get this line's error label.
    if (linha.campo(QStringLiteral("IMPRIME_ETIQUETA_ERRO")).isNull())
        throw db::DatabaseError(QStringLiteral("IMPRIME_ETIQUETA_ERRO da linha não definido."));
    const qint64 idLinha = linha.campo(QStringLiteral("id_linha_producao")).asInteger();

    consultas_ = std::make_unique<ConsultasLeitura>(db::Data_Base().engine());
    processador_ = processador(estado_);
    perifericos_ = new PerifericosLinha(estado_, janela.dono);

    // Status and device actions reach the UI thread by queued signals: a receiver that is gone
    // simply gets nothing.
    if (FEdit) connect(this, &TThreadLeitura::statusTexto, FEdit.data(), &QLineEdit::setText);
    connect(this, &TThreadLeitura::registrosAlterados, janela.dono,
            [atualizar = janela.atualizarRegistros] { host::ExecutarProtegido(atualizar); });
    connect(this, &TThreadLeitura::respostaControlador, perifericos_.data(),
            &PerifericosLinha::responderControlador);
    connect(this, &TThreadLeitura::fecharPerifericos, perifericos_.data(),
            &PerifericosLinha::fechar);

    ContextoLeitor& c = contexto_;
    c.estado = estado_;
    c.consultas = consultas_.get();
    c.perifericos = perifericos_.data();
    c.linha = linha;
    c.fornecedor = linha.campo(QStringLiteral("FORNECEDOR_ESTEIRA_AUTOMAT")).asString();
    const Fornecedor fornecedor = FornecedorDaLinha(c.fornecedor);
    c.regras = RegrasDaLinha(fornecedor);
    c.estacao = janela.estacao;
    c.idLinha = idLinha;
    c.vLinhaProducao = idLinha;
    c.parada = pedidoParada();
    c.desconectado = [this] { return desconectado_.load(); };
    c.log = [this](const QString& texto) { log(texto); };
    c.mostrarStatus = [this](const QString& texto) { emit statusTexto(texto); };
    c.atualizarRegistros = [this] { ExecutaBotaoAtualizar(); };
    c.pausar = [this](std::chrono::milliseconds tempo) { pausar(tempo); };
    c.responder = [this](quint64 origem, const QByteArray& resposta) {
        emit respostaControlador(origem, resposta);
    };
    leitor_ = CriarLeitor(fornecedor, contexto_);
    return leitor_->abrir(janela);
}

void TThreadLeitura::DesconectarThread() {
    desconectado_ = true;
    // A box may be in the cycle: a controller that waits for its verdict keeps its connection
    // until the reply went out, and the run's end closes it.
    if (perifericos_) perifericos_->fecharDispositivos();
    if (leitor_) leitor_->desconectar();
}

void TThreadLeitura::EscreverTagOPC(int item, const QString& valor) {
    if (leitor_) leitor_->escreverTag(item, valor);
}

}  // namespace esteira::station
