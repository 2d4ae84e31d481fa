// The label job's printing of field-list layouts.
#include <QLoggingCategory>
#include <memory>

#include "db/dialect.h"
#include "db/field.h"
#include "db/query.h"
#include "db/transaction.h"
#include "host/canal_operador.h"
#include "host/rotinas_banco.h"
#include "labels/arquivo_etiqueta.h"
#include "labels/erro_etiqueta.h"
#include "labels/gera_etiqueta_testeira.h"
#include "labels/impressao_legada.h"
#include "labels/parametros_etiqueta.h"
#include "labels/saida_impressora.h"

namespace esteira::labels {

namespace {

Q_LOGGING_CATEGORY(lcLegado, "esteira.labels.legado")

QString textoParametro(const db::Param& parametro) {
    // Wrapping the value in a Field reuses the field's own text conversion for the message shown
    // to the operator.
    return db::Field(parametro.value, db::FieldKind::Other).asString();
}

}  // namespace

// Runs the layout's query, formats its first result into a label and prints it by one of two ways:
// direct text goes to the port inside the try block, while a line list is written to a file and
// printed after it. An empty result cancels the label with prefix "02-", an exception with "03-"
// and a failed file print with "04-". Returns true only when a send or print call reported
// success, and errors caught here are reported instead of being passed on to the caller.
bool TGeraEtiquetaTesteira::ImprimirLayoutLegado(const db::Query& layout, double idLayout,
                                                 bool marcarUso) {
    bool impressa = false;
    std::unique_ptr<ArquivoEtiqueta> arquivo;  // removed on every way out of this function
    // Becomes true only after gravar() returned, so a partly written file never reaches the
    // printer.
    bool arquivoCompleto = false;
    try {
        if (layout.field(QStringLiteral("ATIVO")).asInteger() == 0) {
            const QString inativo = QStringLiteral("O Layout Informado(") +
                                    textoIdLayout(idLayout) +
                                    QStringLiteral(") encontra-se inativo! Por favor, verifique!");
            relatar(inativo, 20, true);
            // Thrown inside the try block, so an inactive layout also ends in the catch below,
            // which cancels the label.
            throw ErroEtiqueta(inativo);
        }
        // A fixed statement in the request replaces the layout's own; one made only of blanks
        // counts as absent.
        const QString sqlFixa = etiqueta.sqlFixaImpressao.trimmed();
        const QString sql =
            sqlFixa.isEmpty() ? layout.field(QStringLiteral("SQL")).asString() : sqlFixa;
        TParametrosEtiquetaList parametros;
        montarParametros(parametros, sql, true);
        // The statement runs as stored; the fields are formatted from its rows, never spliced
        // into another statement.
        db::Query dados(sql, conexao());
        // The parameters must be bound before open() runs the statement.
        parametros.Vincular(dados, idLayout);
        dados.open();
        const std::vector<CampoLegado> campos = lerCamposLegados(idLayout, conexao());
        // Set from the layout's fields before the result is looked at, and cleared again near the
        // end, so it holds for this label's printing only.
        Impressaodll = layoutDireto(campos);

        if (dados.isEmpty()) {
            QString vazia =
                QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout (") +
                textoIdLayout(idLayout) + QStringLiteral(") ! Parametros: ");
            // Lists the bound values so that the operator can see which search found no row.
            for (const db::Param& p : dados.params())
                vazia += p.name + QStringLiteral(" = ") + textoParametro(p) + u'\r';
            vazia += QStringLiteral("Total parametros: ") + QString::number(dados.params().size());
            CancelarEtiqueta(QStringLiteral("02-") + vazia);
            relatar(vazia, 20, true);
        } else {
            const EtiquetaLegada montada = montarEtiquetaLegada(campos, dados.result());
            if (montada.direta) {
                try {
                    EnviarParaPorta(montada.texto, etiqueta.portaImpressora);
                    impressa = true;
                } catch (const std::exception& erro) {
                    qCInfo(lcLegado) << "envio direto falhou:" << host::MensagemExcecao(erro);
                }
            } else {
                arquivo = std::make_unique<ArquivoEtiqueta>(etiqueta.numeroCaixa);
                arquivo->gravar(montada.linhas);
                arquivoCompleto = true;
            }
        }
    } catch (const std::exception& erro) {
        const QString detalhe = host::MensagemExcecao(erro);
        relatar(QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r") +
                    layout.field(QStringLiteral("ID_LAYOUT_EXP")).asString() +
                    QStringLiteral(" - ") + layout.field(QStringLiteral("DESCRICAO")).asString() +
                    QStringLiteral("!\r\r") + detalhe,
                9, true);
        CancelarEtiqueta(QStringLiteral("03-") + detalhe);
        impressa = false;
    }

    // Placed after the catch, so the use is also stamped when printing failed; layout id 0 is
    // skipped, as is a layout whose use the caller asked not to mark.
    if (idLayout != 0 && marcarUso) host::MarcaUsoLayout(dataBaseNameThread, idLayout);
    if (arquivoCompleto) {
        // The two routines are read alike: 0 from the spool or false from the port means the file
        // was printed.
        impressa = etiqueta.usaSpoolImpressora
                       ? ImprimirArquivoSpool(arquivo->caminho(), QString()) == 0
                       : !ImprimirArquivoPorta(arquivo->caminho(), etiqueta.portaImpressora);
        if (!impressa) CancelarEtiqueta(QStringLiteral("04-Falha na impressão"));
    }
    // The file may go only now, after the print call that reads it by path has returned.
    arquivo.reset();
    Impressaodll = false;
    // The slaughter records say "printed" only once the label has really gone out.
    if (impressa && etiqueta.setaImpressaoClassificacaoFinalRastreabilidade &&
        !etiqueta.cracha.trimmed().isEmpty())
        AtualizarRegistroAbate();
    return impressa;
}

// Marks the slaughter records of the label as printed, or as printed a second time. Both updates
// share one filter and one set of bindings, and match on the first four characters of the badge:
// "12345" also finds "12349" for the same date and company.
void TGeraEtiquetaTesteira::AtualizarRegistroAbate() {
    const QDateTime abate = etiqueta.dataAbate.toDateTime();
    const QString registros = QStringLiteral(
        " WHERE SUBSTR(CRACHA, 1, 4) = SUBSTR(:CRACHA, 1, 4) AND DATA_ABATE = :DATA_ABATE AND "
        "CODIGO_EMPRESA = :CODIGO_EMPRESA");
    const auto executar = [&](const QString& sql) {
        db::Query atualizar(sql, conexao());
        atualizar.bind(QStringLiteral("CRACHA"), etiqueta.cracha, db::ParamType::Text);
        // The time of day is dropped, since DATA_ABATE is compared for equality with midnight. An
        // invalid date is bound as null, which equals nothing in SQL, so no row changes.
        atualizar.bind(
            QStringLiteral("DATA_ABATE"),
            abate.isValid() ? QVariant(QDateTime(abate.date(), QTime(0, 0))) : QVariant(),
            db::ParamType::DateTime);
        atualizar.bind(QStringLiteral("CODIGO_EMPRESA"), etiqueta.codigoEmpresa,
                       db::ParamType::Float);
        atualizar.execSql();
        return atualizar.rowsAffected();
    };
    // Both attempts share this transaction, so the choice between them and its result are
    // committed together.
    db::Transaction unidade(conexao());
    // A second copy of a record already printed says who printed it again; a record never
    // printed just becomes printed.
    const bool segundaVia =
        etiqueta.seta2ViaImpressa &&
        executar(QStringLiteral("UPDATE KESTO_PEC.REGISTRO_ABATE SET SEGUNDA_VIA = 1, "
                                "USUARIO_SEGUNDA_VIA = TRIM(%1)")
                     .arg(db::dialect::currentUser(conexao().engine())) +
                 registros + QStringLiteral(" AND COALESCE(IMPRIMIU, 0) = 1")) > 0;
    // Runs when no second copy was requested or when the first update changed 0 rows. A null
    // IMPRIMIU counts as 0 there, so a record never printed comes here and gets IMPRIMIU = 1, with
    // SEGUNDA_VIA left as it was.
    if (!segundaVia)
        executar(QStringLiteral("UPDATE KESTO_PEC.REGISTRO_ABATE SET IMPRIMIU = 1") + registros);
    unidade.commit();
}

}  // namespace esteira::labels
