// Filling and sending one template label, so later changes to layouts and printer output can be
// compared: the marker fill alone, the port output alone, and the whole ImprimirEtiqueta (data
// query on an embedded database, fill, send, layout stamp) per number of rows.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "db/connection.h"
#include "db/query.h"
#include "installer.h"
#include "labels/modelo_zpl.h"
#include "labels/parametros_etiqueta.h"
#include "labels/saida_impressora.h"

using namespace esteira;

namespace {

// A label printer on loopback that reads and discards everything.
class ImpressoraDescarte {
public:
    // Binding with sin_port left at zero lets the kernel choose a free port, which getsockname
    // reads back for porta_. The socket is already listening when the thread starts, so a client
    // may connect as soon as the constructor returns.
    ImpressoraDescarte() {
        escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
        socklen_t tamanho = sizeof endereco;
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
        ::listen(escuta_, 64);
        porta_ = QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(endereco.sin_port));
        thread_ = std::thread([this] {
            char buffer[65536];
            while (!fim_) {
                pollfd p{escuta_, POLLIN, 0};
                // The 100 ms limit lets the loop look at fim_ again while no client comes; a
                // blocking accept would leave the destructor stuck in join.
                if (::poll(&p, 1, 100) <= 0) continue;
                const int c = ::accept(escuta_, nullptr, nullptr);
                if (c < 0) continue;
                // Drains one connection until the sender closes it or an error occurs; other
                // clients wait in the listen queue meanwhile, and so does a destructor in join.
                while (::read(c, buffer, sizeof buffer) > 0) {
                }
                ::close(c);
            }
        });
    }
    // The thread must be joined before escuta_ is closed, because it polls that descriptor until
    // it sees fim_.
    ~ImpressoraDescarte() {
        fim_ = true;
        thread_.join();
        ::close(escuta_);
    }
    const QString& porta() const { return porta_; }

private:
    int escuta_ = -1;
    QString porta_;
    std::atomic<bool> fim_ = false;
    std::thread thread_;
};

// A box label of about 1 KB with `marcadores` markers over as many columns.
QString modelo(int marcadores) {
    // Marker i is printed at y = 40 + 30 * i, so 32 markers end at 970, just above the barcode at
    // 1000. The barcode repeats C0: 8 marcadores make 9 markers to fill.
    QString zpl = QStringLiteral("^XA^CI28^PW800^LL1200\n");
    for (int i = 0; i < marcadores; ++i)
        zpl += QStringLiteral("^FO40,%1^A0N,28,28^FD<<C%2>>^FS\n").arg(40 + 30 * i).arg(i);
    zpl += QStringLiteral("^FO40,1000^BY3^BCN,120,Y,N,N^FD<<C0>>^FS\n^XZ");
    return zpl;
}

void BM_PreencherModelo(benchmark::State& state) {
    const int n = int(state.range(0));
    QList<db::Column> colunas;
    QList<QVariant> linha;
    for (int i = 0; i < n; ++i) {
        colunas.append({QStringLiteral("C%1").arg(i), db::FieldKind::Text});
        linha.append(QStringLiteral("valor %1 çã").arg(i));
    }
    const QString zpl = modelo(n);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString texto = labels::preencherModelo(zpl, colunas, linha);
        // Counts UTF-16 units, so the rate set after the loop is that of the filled text in
        // memory.
        bytes += texto.size();
        benchmark::DoNotOptimize(texto);
    }
    state.SetBytesProcessed(bytes * qint64(sizeof(QChar)));
}
BENCHMARK(BM_PreencherModelo)->Arg(8)->Arg(32);

void BM_EnviarParaPorta(benchmark::State& state) {
    ImpressoraDescarte impressora;
    // The replacement has the same length, so the text keeps its size but holds no markers.
    const QString texto = modelo(16).replace(QStringLiteral("<<"), QStringLiteral("[["));
    for (auto _ : state)
        labels::EnviarParaPorta(texto, impressora.porta());
    state.SetBytesProcessed(state.iterations() * texto.toUtf8().size());
}
BENCHMARK(BM_EnviarParaPorta);

// The whole template path on the embedded database: rows, markers, bytes and stamps.
void BM_ImprimirEtiqueta(benchmark::State& state) {
    const int linhas = int(state.range(0));
    QTemporaryDir pasta;
    const QString locator = QStringLiteral("sqlite:") + pasta.filePath("banco");
    schema::initDatabase(locator, {});
    // ImprimirEtiqueta and the insert below are given no connection, so the shared one is pointed
    // at the temporary database.
    db::Connection& banco = db::Data_Base();
    banco.close();
    banco.setParams(
        QStringLiteral("SERVER NAME=%1\nUSER NAME=ESTEIRA\nDEFAULT COMPANY=1").arg(locator));
    banco.open();
    QString sql;
    for (int i = 0; i < linhas; ++i) {
        if (i) sql += QStringLiteral(" union all ");
        sql +=
            QStringLiteral("select :NUMERO_CAIXA as \"C0\", %1 as \"C1\", :PESO as \"C2\"").arg(i);
        // C3 to C15 join C0, C1 and C2 to make 16 columns, one for each marker name in modelo(16).
        for (int c = 3; c < 16; ++c)
            sql += QStringLiteral(", 'campo %1' as \"C%1\"").arg(c);
        sql += QStringLiteral(" from dual");
    }
    db::Query layout(QStringLiteral(
        "insert into kesto_ven.layout_exp (id_layout_exp, descricao, sql, novo_layout, "
        "layout_etiqueta) values (1, 'Caixa', :sql, 1, :zpl)"));
    // Bound as a value, so :NUMERO_CAIXA and :PESO inside the text are stored as they stand; the
    // parametros added below carry the same names.
    layout.bind(QStringLiteral("sql"), sql);
    layout.bind(QStringLiteral("zpl"), modelo(16));
    layout.execSql();

    labels::TParametrosEtiquetaList parametros;
    parametros.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("00004711"), labels::tdTexto);
    parametros.Add(QStringLiteral("PESO"), 18.25, labels::tdFlutuante);
    ImpressoraDescarte impressora;
    for (auto _ : state)
        parametros.ImprimirEtiqueta(impressora.porta(), {}, {}, 1);
    // An item is one row: with 3 linhas a call adds 3 items.
    state.SetItemsProcessed(state.iterations() * linhas);
    // Closes the database before pasta's destructor deletes its directory.
    banco.close();
}
BENCHMARK(BM_ImprimirEtiqueta)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
