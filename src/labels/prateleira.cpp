/*
 * Finds a free shelf position for a lot and reserves it in the database. AlocarPrateleira reads
 * the positions of one kind of shelf, escolherPosicao picks one from that snapshot without
 * touching the database, and a conditional update claims it. When the claim fails, the whole round
 * of reading, choosing and claiming is repeated.
 */
#include "labels/prateleira.h"

#include <QMap>
#include <algorithm>

#include "db/connection.h"
#include "db/query.h"
#include "db/transaction.h"
#include "labels/erro_etiqueta.h"

namespace esteira::labels {

namespace {

// Another station may take the chosen position between reading and writing; each try reads again.
constexpr int kTentativas = 20;

// Strict ordering by aisle, then shelf number. Two null aisles count as equal and are decided by
// the shelf number, as the sort needs a consistent answer for them.
bool antes(const PosicaoPrateleira& a, const PosicaoPrateleira& b) {
    if (a.corredor.isNull() != b.corredor.isNull()) return b.corredor.isNull();
    if (!a.corredor.isNull() && a.corredor.toDouble() != b.corredor.toDouble())
        return a.corredor.toDouble() < b.corredor.toDouble();
    return a.numeroPrateleira < b.numeroPrateleira;
}

}  // namespace

std::optional<double> escolherPosicao(const QList<PosicaoPrateleira>& posicoes, bool porProduto) {
    QMap<double, QList<PosicaoPrateleira>> grupos;
    for (const PosicaoPrateleira& p : posicoes)
        grupos[p.numeroPrateleira].append(p);

    // A shelf counts as full when the position with its highest idItemPrateleira is taken,
    // whatever gaps lie below. With ids 10, 11 and 12, a lot on 12 alone is enough. Groups are
    // created by appending, so none is empty and max_element always has an element to return.
    const bool algumCheio = std::any_of(grupos.cbegin(), grupos.cend(), [](const auto& grupo) {
        return std::max_element(grupo.cbegin(), grupo.cend(),
                                [](const auto& a, const auto& b) {
                                    return a.idItemPrateleira < b.idItemPrateleira;
                                })
            ->ocupada;
    });

    QList<PosicaoPrateleira> candidatas;
    if (algumCheio) {
        // Each shelf offers its free position of lowest ordem, and a shelf without a free one
        // offers nothing. Gaps left by removed lots are reused this way.
        for (const auto& grupo : grupos) {
            const PosicaoPrateleira* menor = nullptr;
            for (const PosicaoPrateleira& p : grupo)
                if (!p.ocupada && (!menor || p.ordem < menor->ordem)) menor = &p;
            if (menor) candidatas.append(*menor);
        }
        std::stable_sort(candidatas.begin(), candidatas.end(), antes);
    } else {
        // Starting at 0 makes ordem 1 the target when nothing is taken. With ordens 1 and 2 taken,
        // only free positions of ordem 3 qualify, on whichever shelf; a free one of lower ordem is
        // passed over.
        double maiorOcupada = 0;
        for (const PosicaoPrateleira& p : posicoes)
            if (p.ocupada) maiorOcupada = std::max(maiorOcupada, p.ordem);
        for (const PosicaoPrateleira& p : posicoes)
            if (!p.ocupada && p.ordem == maiorOcupada + 1) candidatas.append(p);
        // Without this sort the candidates keep the order they were passed in, which for
        // AlocarPrateleira is ascending id_item_prateleira.
        if (porProduto) std::stable_sort(candidatas.begin(), candidatas.end(), antes);
    }
    if (candidatas.isEmpty()) return std::nullopt;
    return candidatas.first().idItemPrateleira;
}

std::optional<double> AlocarPrateleira(db::Connection& conexao, const QString& tipo,
                                       double sequencialProduto, const QVariant& idLoteEntrada) {
    const bool porProduto = tipo == QLatin1String("P");
    // Tested before the lot, so an unknown tipo gives no position even when the lot is null,
    // instead of raising.
    if (!porProduto && tipo != QLatin1String("A")) return std::nullopt;
    if (idLoteEntrada.isNull())
        throw ErroEtiqueta(
            QStringLiteral("Prateleira não alocada: a caixa não tem lote de "
                           "entrada."));

    db::Query leitura(
        QStringLiteral("select ip.id_item_prateleira, ip.ordem, ip.id_lote_entrada, "
                       "p.numero_prateleira, p.corredor from kesto_pcp.item_prateleira ip, "
                       "kesto_pcp.prateleira p where ip.id_prateleira = p.id_prateleira and "
                       "((:por_produto = 1 and p.sequencial_produto = :sequencial_produto) or "
                       "(:por_produto = 0 and p.sequencial_produto is null)) order by "
                       "ip.id_item_prateleira"),
        conexao);
    leitura.bind(QStringLiteral("por_produto"), porProduto ? 1 : 0, db::ParamType::Integer);
    leitura.bind(QStringLiteral("sequencial_produto"), sequencialProduto, db::ParamType::Float);
    // The "is null" condition settles the race between stations: if another lot got there first,
    // no row matches and the update changes nothing.
    db::Query reserva(QStringLiteral("update kesto_pcp.item_prateleira set id_lote_entrada = "
                                     ":id_lote_entrada where id_item_prateleira = "
                                     ":id_item_prateleira and id_lote_entrada is null"),
                      conexao);
    reserva.bind(QStringLiteral("id_lote_entrada"), idLoteEntrada, db::ParamType::Float);

    // Only a successful claim reaches commit; finding no room or running out of tries leaves
    // without it.
    db::Transaction unidade(conexao);
    for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
        leitura.open();
        QList<PosicaoPrateleira> posicoes;
        // The field numbers follow the select list above, so the two must change together. A
        // position is taken when its id_lote_entrada is not null.
        for (; !leitura.eof(); leitura.next())
            posicoes.append({leitura.field(0).asFloat(), leitura.field(1).asFloat(),
                             !leitura.field(2).isNull(), leitura.field(3).asFloat(),
                             leitura.field(4).value()});
        const std::optional<double> posicao = escolherPosicao(posicoes, porProduto);
        // No room ends the search at once, since another try is meant only for a position lost to
        // another station.
        if (!posicao) return std::nullopt;
        reserva.bind(QStringLiteral("id_item_prateleira"), *posicao, db::ParamType::Float);
        reserva.execSql();
        // One row means the claim held. Zero means the position was taken after the read, so the
        // loop starts over with fresh data.
        if (reserva.rowsAffected() == 1) {
            unidade.commit();
            return posicao;
        }
    }
    throw ErroEtiqueta(
        QStringLiteral("Prateleira não alocada: as posições livres foram tomadas "
                       "por outras estações."));
}

}  // namespace esteira::labels
