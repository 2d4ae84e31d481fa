/*
 * Keeps the link to an OPC server: loads the client library, connects, registers one write tag,
 * one identifier tag and an array of read tags, then reads on the caller's thread and writes on a
 * background one. Iniciar has to run before a read or write finds an item, and Parar takes the
 * link down again. Two locks split the state: mutex_ covers the library pointer, handles and last
 * read results, filaMutex_ the write queue. Library calls use a local copy of the pointer with
 * neither lock held, so a slow server does not block the getters.
 */
#include "ligacao_opc.h"

#include <QDir>
#include <QMutexLocker>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "host/diario_producao.h"

namespace esteira::devices {

namespace {

// Bounds the names fetched after connecting, whatever count the server reports.
constexpr int kMaxNomesServidor = 100;
constexpr size_t kMaxEscritasPendentes = 64;
// 1899-12-30, day 0 of an OLE date.
const QDateTime kInicioDataOle(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

QDateTime dataOleParaDateTime(double data) {
    // Before day 0 the whole days count backwards but the time of day forwards.
    const double dias = std::trunc(data);
    // For example -1.25 splits into day -1 and 0.25 of a day, which gives 1899-12-29 06:00.
    const double fracao = std::fabs(data - dias);
    return kInicioDataOle.addDays(static_cast<qint64>(dias))
        .addMSecs(static_cast<qint64>(std::llround(fracao * 86400000.0)));
}

}  // namespace

NomesTagOpc lerNomesTagOpc(db::Connection& conexao, const QVariant& codigoEmpresa,
                           const QString& estacao) {
    db::Query q(QStringLiteral("select plc_comunicacao, plc_tag_server, plc_tag_identificador, "
                               "plc_tag_read_item1, plc_tag_write_item1 "
                               "from kesto_pcp.parametro_balanca "
                               "where codigo_empresa = :codigo_empresa and estacao = :estacao"),
                conexao);
    q.bind(QStringLiteral("codigo_empresa"), codigoEmpresa);
    q.bind(QStringLiteral("estacao"), estacao);
    q.open();
    if (q.isEmpty())
        throw std::runtime_error("workstation " + estacao.toStdString() +
                                 " has no peripheral parameters for the company");
    NomesTagOpc n;
    n.TagServer = q.field(QStringLiteral("PLC_TAG_SERVER")).asString();
    n.TagIdent = q.field(QStringLiteral("PLC_TAG_IDENTIFICADOR")).asString();
    n.TagRead = q.field(QStringLiteral("PLC_TAG_READ_ITEM1")).asString();
    n.TagWrite = q.field(QStringLiteral("PLC_TAG_WRITE_ITEM1")).asString();
    return n;
}

void registrarErroProducao(db::Connection& conexao, const QVariant& idLinha,
                           const QString& mensagem) {
    host::ValoresEvento evento;
    evento.id_linha_producao = idLinha;
    evento.mensagem_erro = mensagem;
    host::GravarEvento(conexao, evento);
}

// Turns each character into one byte, exact up to U+00FF, the same Latin-1 range in which
// ConectarServidorOPC decodes the server's names.
QByteArray nomeOpc(const QString& nome) {
    const QString corte = nome.left(kTamanhoNomeOpc);
    QByteArray out;
    out.reserve(corte.size());
    for (QChar c : corte)
        out.append(static_cast<char>(c.unicode() & 0xff));
    return out;
}

QString textoValorOpc(const EsteiraOpcValue& v) {
    switch (v.kind) {
        case ESTEIRA_OPC_INTEGER:
            return QString::number(v.integer);
        case ESTEIRA_OPC_FLOAT:
            // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads "0,3". The
            // comma is set by hand because QString::number ignores the locale.
            return QString::number(v.real, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
        case ESTEIRA_OPC_BOOLEAN:
            return v.boolean ? QStringLiteral("True") : QStringLiteral("False");
        case ESTEIRA_OPC_TEXT:
            // The length is bounded by the array, since a text that fills it has no terminating
            // zero.
            return QString::fromUtf8(v.text, static_cast<int>(qstrnlen(v.text, sizeof v.text)));
        default:
            return {};
    }
}

LigacaoOpc::LigacaoOpc(QString vEsteira, AmbienteLigacaoOpc ambiente)
    : vEsteira_(std::move(vEsteira)), ambiente_(std::move(ambiente)) {
    // Only this hook gets a default, the library beside the executable; the others may stay empty
    // and are tested before use. Nothing is loaded until Iniciar.
    if (!ambiente_.carregarBiblioteca)
        ambiente_.carregarBiblioteca = [] {
            return std::unique_ptr<ClienteOpc>(BibliotecaOpc::carregar(
                QDir(pastaProgramaHospedeiro()).filePath(kArquivoBibliotecaOpc)));
        };
}

LigacaoOpc::~LigacaoOpc() {
    // Has to come first: Parar still needs the writer thread to empty the queue.
    Parar();
    // Wakes the writer, which ends with its queue empty, before the state it uses goes.
    escritor_ = {};
}

void LigacaoOpc::erro(const QString& texto) {
    if (ambiente_.definirEstadoErro) ambiente_.definirEstadoErro(texto);
}

// Failures are reported through the ambiente_ hooks instead of being thrown, and a failed step
// does not keep the next one from running. Without a library, for instance, the connection and
// then each tag report their own error.
void LigacaoOpc::Iniciar(const QVariant& idLinhaSelecionada, const QVariant& vLinhaProducao) {
    auto registrar = [&](const QVariant& linha, const QString& texto) {
        if (ambiente_.registrarLinhaErro) ambiente_.registrarLinhaErro(linha, texto);
    };
    {
        QMutexLocker lock(&mutex_);
        QtdeTagLeitura_ = 31;
    }

    // Library and tag names: one step, one error.
    try {
        auto biblioteca = ambiente_.carregarBiblioteca();
        if (!biblioteca) throw std::runtime_error("OPC library not loaded");
        NomesTagOpc nomes = ambiente_.lerNomes ? ambiente_.lerNomes() : NomesTagOpc{};
        // Both values are stored only after both were obtained, so a failure leaves the previous
        // library and names in place.
        QMutexLocker lock(&mutex_);
        biblioteca_ = std::move(biblioteca);
        nomes_ = std::move(nomes);
    } catch (const std::exception&) {
        erro(kErro9994);
        registrar(idLinhaSelecionada, kErro9994);
    }

    try {
        ConectarServidorOPC(nomes_.TagServer);
    } catch (const std::exception&) {
        erro(kErro9995);
    }

    try {
        auto adicionar = [&](const QString& nome, int slot) {
            try {
                // A refused tag is reported and the next one still tried. The logic_error for an
                // unknown slot is not caught here; it reaches the outer handler and ends the
                // registration.
                AdicionarTagOPC(nome, slot);
            } catch (const std::runtime_error&) {
                erro(kErro9996);
                registrar(vLinhaProducao, kErro9996);
            }
        };
        adicionar(nomes_.TagWrite, kSlotEscrita);
        adicionar(nomes_.TagIdent, kSlotIdentificador);
        // QtdeTagLeitura_ is the highest index, not a count: 31 gives 32 tags, so a TagRead of
        // "PESO" registers "PESO[0]" to "PESO[31]".
        for (int slot = 0; slot <= QtdeTagLeitura_; ++slot)
            adicionar(nomes_.TagRead + QLatin1Char('[') + QString::number(slot) + QLatin1Char(']'),
                      slot);
    } catch (const std::exception&) {
        erro(kErro9993);
        registrar(vLinhaProducao, kErro9993);
    }
}

void LigacaoOpc::ConectarServidorOPC(const QString& servidor) {
    std::shared_ptr<ClienteOpc> biblioteca;
    {
        QMutexLocker lock(&mutex_);
        biblioteca = biblioteca_;
    }
    // A missing library yields the same -1 as a refused connection, so both take the failure path
    // below.
    const int32_t conexao =
        biblioteca ? biblioteca->ConnectOPC("", nomeOpc(servidor).constData(), -1) : -1;
    {
        QMutexLocker lock(&mutex_);
        myconnectionhandle_ = conexao;
    }
    if (conexao == -1) {
        // Shown outside the lock: the box waits for the operator.
        if (ambiente_.mostrarAdvertencia) ambiente_.mostrarAdvertencia(kErro9995);
        if (ambiente_.pararFormulario) ambiente_.pararFormulario();
        throw std::runtime_error("OPC server not reached");
    }
    int32_t taxa = 0;
    float bandaMorta = 0;
    const int32_t grupo = biblioteca->AddOPCGroup(conexao, "", &taxa, &bandaMorta);
    {
        QMutexLocker lock(&mutex_);
        mygrouphandle_ = grupo;
    }
    // A zero or negative count simply leaves the list empty.
    const int32_t quantidade = std::min(biblioteca->NumberOfOPCItems(conexao), kMaxNomesServidor);
    QStringList nomes;
    for (int32_t i = 0; i < quantidade; ++i) {
        char nome[kTamanhoNomeOpc] = {};
        biblioteca->GetOPCItemName(conexao, i, nome, sizeof nome);
        nomes.append(QString::fromLatin1(nome));
    }
    QMutexLocker lock(&mutex_);
    nomesServidor_ = std::move(nomes);
}

// Callers hold mutex_ while they use the pointer, because it leads into state shared between
// threads.
LigacaoOpc::SlotOpc* LigacaoOpc::slot(int numero) {
    if (numero >= 0 && numero < static_cast<int>(leitura_.size()))
        return &leitura_[static_cast<size_t>(numero)];
    if (numero == kSlotEscrita) return &escrita_;
    if (numero == kSlotIdentificador) return &identificador_;
    return nullptr;
}

void LigacaoOpc::AdicionarTagOPC(const QString& nome, int numero) {
    std::shared_ptr<ClienteOpc> biblioteca;
    int32_t conexao = -1, grupo = -1;
    {
        QMutexLocker lock(&mutex_);
        // Counts attempts, including refused ones; Parar sets it back to 0.
        ++mynumselecteditems_;
        if (!slot(numero)) throw std::logic_error("no such OPC slot");
        if (!biblioteca_) throw std::runtime_error("OPC library not loaded");
        biblioteca = biblioteca_;
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
    }
    const int32_t item = biblioteca->AddOPCItem(conexao, grupo, nomeOpc(nome).constData());
    {
        QMutexLocker lock(&mutex_);
        // Stored before the check, so a refused item leaves a handle of 0 or less, which LerTagOPC
        // rejects.
        slot(numero)->itemHandle = item;
    }
    if (item <= 0) throw std::runtime_error("OPC item refused: " + nome.toStdString());
}

QString LigacaoOpc::LerTagOPC(int numero) {
    std::shared_ptr<ClienteOpc> biblioteca;
    int32_t conexao = -1, grupo = -1, item = -1;
    {
        QMutexLocker lock(&mutex_);
        const SlotOpc* s = slot(numero);
        if (!biblioteca_) throw std::runtime_error("OPC library not loaded");
        if (!s || s->itemHandle <= 0) throw std::runtime_error("OPC slot without an item");
        // The shared pointer keeps the library loaded during the calls even if Iniciar replaces
        // biblioteca_ meanwhile.
        biblioteca = biblioteca_;
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
        item = s->itemHandle;
    }
    EsteiraOpcValue valor{};
    EsteiraOpcFileTime hora = 0;
    // Starts as bad, so a read that does not fill it in is not taken for a good one.
    int32_t qualidade = ESTEIRA_OPC_QUALITY_BAD;
    biblioteca->ReadOPCItem(conexao, grupo, item, &valor, &hora, &qualidade);
    double data = 0;
    biblioteca->ConvertFileTimeToVBDate(&hora, &data);
    QMutexLocker lock(&mutex_);
    slot(numero)->ultimoValor = valor;
    myquality_ = qualidade;
    // A zero file time means no timestamp and becomes a null QDateTime rather than a date in 1899.
    mytimestamp_ = hora ? dataOleParaDateTime(data) : QDateTime();
    return textoValorOpc(valor);
}

// Queues the value and returns without waiting for the server. For any other vEsteira_ the write
// is silently dropped.
void LigacaoOpc::EscreverTagOPC(int numero, const QString& valor) {
    if (vEsteira_ != QLatin1String("Asuan")) return;
    std::lock_guard lock(filaMutex_);
    // A server that stopped answering lets writes pile up; the newest states are the ones the
    // controller still needs, so the oldest give way.
    if (fila_.size() >= kMaxEscritasPendentes) fila_.pop_front();
    fila_.push_back({numero, valor});
    // The thread starts with the first queued write. Testing under filaMutex_ keeps two callers
    // from starting two writers, which would lose the order.
    if (!escritor_.joinable())
        escritor_ = std::jthread([this](std::stop_token parar) { escreverEmOrdem(parar); });
    filaMudou_.notify_all();
}

void LigacaoOpc::escreverEmOrdem(std::stop_token parar) {
    std::unique_lock lock(filaMutex_);
    for (;;) {
        // A stop request also ends this wait, but while entries remain the condition is true, so
        // they are written before the thread returns.
        filaMudou_.wait(lock, parar, [this] { return !fila_.empty(); });
        if (fila_.empty()) return;  // asked to stop with nothing left to write
        const Escrita e = std::move(fila_.front());
        fila_.pop_front();
        // The entry has left the queue but is not written yet; this flag keeps aguardarEscritas
        // waiting for it. The lock is released meanwhile so callers can go on queueing.
        escrevendo_ = true;
        lock.unlock();
        escrever(e);
        lock.lock();
        escrevendo_ = false;
        filaMudou_.notify_all();
    }
}

void LigacaoOpc::escrever(const Escrita& e) {
    std::shared_ptr<ClienteOpc> biblioteca;
    int32_t conexao = -1, grupo = -1, item = -1;
    {
        QMutexLocker lock(&mutex_);
        const SlotOpc* s = slot(e.slot);
        if (!biblioteca_ || !s) return;
        biblioteca = biblioteca_;
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
        item = s->itemHandle;
    }
    EsteiraOpcValue v{};
    v.kind = ESTEIRA_OPC_TEXT;
    // One byte less than the array, so the zeroed v always leaves a terminating zero.
    const QByteArray texto = e.valor.toUtf8().left(ESTEIRA_OPC_TEXT_SIZE - 1);
    std::memcpy(v.text, texto.constData(), static_cast<size_t>(texto.size()));
    biblioteca->WriteOPCItem(conexao, grupo, item, &v, 0);
}

void LigacaoOpc::aguardarEscritas() {
    std::unique_lock lock(filaMutex_);
    filaMudou_.wait(lock, [this] { return fila_.empty() && !escrevendo_; });
}

void LigacaoOpc::Parar() {
    // The last states written (the stop's "0") reach the controller before the link goes.
    aguardarEscritas();
    std::shared_ptr<ClienteOpc> biblioteca;
    int32_t conexao = -1, grupo = -1;
    std::vector<int32_t> itens;
    {
        QMutexLocker lock(&mutex_);
        // Makes a second call, or one after a failed connection, do nothing.
        if (myconnectionhandle_ == -1 || !biblioteca_) return;
        biblioteca = biblioteca_;
        conexao = myconnectionhandle_;
        grupo = mygrouphandle_;
        // Each handle is taken out and replaced by -1 in one step under the lock, so no item is
        // removed twice.
        for (SlotOpc* s : {&escrita_, &identificador_})
            itens.push_back(std::exchange(s->itemHandle, -1));
        for (auto& s : leitura_)
            itens.push_back(std::exchange(s.itemHandle, -1));
        // Marked stopped before the calls, so a read or write now finds no item.
        mynumselecteditems_ = 0;
        myconnectionhandle_ = -1;
    }
    // Released from the inside out: items, then their group, then the connection. The library
    // itself stays loaded in biblioteca_.
    for (int32_t item : itens)
        if (item > 0) biblioteca->RemoveOPCItem(conexao, grupo, item);
    biblioteca->RemoveOPCGroup(conexao, grupo);
    biblioteca->DisconnectOPC(conexao);
}

int32_t LigacaoOpc::myconnectionhandle() const {
    QMutexLocker lock(&mutex_);
    return myconnectionhandle_;
}
int LigacaoOpc::mynumselecteditems() const {
    QMutexLocker lock(&mutex_);
    return mynumselecteditems_;
}
// Each getter locks on its own, so a quality and a timestamp fetched one after the other can
// belong to different reads.
int32_t LigacaoOpc::myquality() const {
    QMutexLocker lock(&mutex_);
    return myquality_;
}
QDateTime LigacaoOpc::mytimestamp() const {
    QMutexLocker lock(&mutex_);
    return mytimestamp_;
}
QStringList LigacaoOpc::nomesServidor() const {
    QMutexLocker lock(&mutex_);
    return nomesServidor_;
}

}  // namespace esteira::devices
