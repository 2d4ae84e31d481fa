// Peripheral parameters from the database, and the scale port detection that stores the port it
// finds, on both engines (and socat pseudo-terminals as scales).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <optional>
#include <stdexcept>

#include "db/connection.h"
#include "db/query.h"
#include "devices/parametrizacao_periferico.h"
#include "devices/rotinas_porta.h"
#include "ganchos.h"
#include "host/canal_operador.h"
#include "pty.h"
#include "test_database.h"

namespace esteira::devices {
namespace {

using host::Aviso;

// Checks how the peripheral record is assembled from the workstation, scale item and scale model
// rows, and how port detection writes its result back. The first fixture connects the program's
// shared database connection and captures operator warnings; its helpers insert rows that the
// loader then reads by company, station and item. The detection fixture adds one configured item,
// loads the record from it and points a port object at the configured name. Its tests map
// pseudo-terminals to port names, run the detection, and compare the port, the stored name and the
// warnings.
int argc = 1;
// A writable array, because argv takes non-const char pointers.
char nomePrograma[] = "devices_parametrizacao_test";
char* argv[] = {nomePrograma, nullptr};
// The application keeps a reference to argc and the argv pointer, so these are globals that live
// as long as it does. They are initialised in order of declaration, which puts them before this
// object.
QCoreApplication app(argc, argv);

const QString kEstacao = QStringLiteral("ESTACAO01");

class Parametrizacao : public ::testing::Test {
protected:
    void SetUp() override {
        // The functions under test take no connection, so the test database is attached to the
        // shared one they use.
        banco.connect(db::Data_Base());
        guarda.emplace([this](const Aviso& a) { avisos << a.texto; });
    }
    void TearDown() override {
        // Removes the warning hook while the list it fills still exists.
        guarda.reset();
        // The shared connection outlives the fixture, so it must be closed before the test
        // database goes away with the fixture.
        db::Data_Base().close();
    }

    void executar(const QString& sql, const QVariantHash& valores = {}) {
        db::Data_Base().execute(sql, valores);
    }
    // The workstation row 1 of company 1, with the given extra columns.
    void estacao(const QString& colunas = {}, const QString& valores = {}) {
        // Both arguments are pasted into the statement as SQL, so they must have the same number
        // of entries in the same order, and text values bring their own quotes. For example, porta
        // with 'com6' ends the statement in "'toledo prix', 'com6')"; when they are empty no comma
        // is added.
        executar(
            u"insert into kesto_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, "
            u"estacao, balanca"_qs +
                (colunas.isEmpty() ? QString() : u", "_qs + colunas) +
                u") values (1, 1, :estacao, 'toledo prix'"_qs +
                (valores.isEmpty() ? QString() : u", "_qs + valores) + u")"_qs,
            {{u"estacao"_qs, kEstacao}});
    }
    // The item hangs on workstation row 1, so estacao() must have been called for the loader to
    // find it. A padrao of 1 marks the item that is used when no item is asked for.
    void item(int id, int padrao, const QString& colunas = {}, const QString& valores = {}) {
        executar(
            u"insert into kesto_pcp.parametro_balanca_item (id_parametro_balanca_item, "
            u"id_parametro_balanca, padrao"_qs +
            (colunas.isEmpty() ? QString() : u", "_qs + colunas) + u") values ("_qs +
            QString::number(id) + u", 1, "_qs + QString::number(padrao) +
            (valores.isEmpty() ? QString() : u", "_qs + valores) + u")"_qs);
    }
    // Reads the stored name straight from the table, so a test sees what was written and not what
    // the record in memory holds.
    QString portaGravada(int id) {
        db::Query q(
            u"select porta from kesto_pcp.parametro_balanca_item "
            u"where id_parametro_balanca_item = :id"_qs);
        q.bind(u"id"_qs, id);
        q.open();
        return q.field(u"porta"_qs).asString();
    }

    test::TestDatabase banco;
    QStringList avisos;
    // Optional, so that the hook is installed only once the database is connected and can be
    // removed in TearDown.
    std::optional<test::GuardaAvisos> guarda;
};

TEST(TextoParaEnumeracao, ParityAndFlowControlRules) {
    // Case doesn't matter, but accents and blanks do: "ímpar" is odd parity, while "IMPAR" without
    // its accent and " par" with a leading blank match nothing. Whatever matches nothing, the
    // empty text included, becomes space parity and not no parity.
    const QList<std::pair<QString, TParidadePeriferico>> paridades = {
        {u"NENHUM"_qs, TParidadePeriferico::ppNenhum}, {u"par"_qs, TParidadePeriferico::ppPar},
        {u"ímpar"_qs, TParidadePeriferico::ppImpar},   {u"Marca"_qs, TParidadePeriferico::ppMarca},
        {u"IMPAR"_qs, TParidadePeriferico::ppEspaco},  {u""_qs, TParidadePeriferico::ppEspaco},
        {u"espaço"_qs, TParidadePeriferico::ppEspaco}, {u" par"_qs, TParidadePeriferico::ppEspaco},
    };
    for (const auto& [texto, esperado] : paridades) {
        EXPECT_EQ(ParidadeDeTexto(texto), esperado) << texto.toStdString();
    }
    // Here the fallback is no flow control, unlike parity, whose fallback is a real setting.
    const QList<std::pair<QString, TControleFluxo>> fluxos = {
        {u"nenhum"_qs, TControleFluxo::cfNenhum},     {u"Hardware"_qs, TControleFluxo::cfHardware},
        {u"SOFTWARE"_qs, TControleFluxo::cfSoftware}, {u"xon/xoff"_qs, TControleFluxo::cfNenhum},
        {QString(), TControleFluxo::cfNenhum},
    };
    for (const auto& [texto, esperado] : fluxos) {
        EXPECT_EQ(ControleFluxoDeTexto(texto), esperado) << texto.toStdString();
    }
}

// Without a row both stabilisation flags are 1. That differs from a row whose columns are NULL,
// which gives 0, so callers must look at Parametrizado before trusting the values.
TEST_F(Parametrizacao, NoRowLeavesTheInitialRecord) {
    const TParametrizacaoPeriferico p = CarregarParametrosPeriferico(1, kEstacao, 0);
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
    EXPECT_TRUE(p.TipoRotinaBalanca.isEmpty());
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
    // An unset id converts to 0, the same number that asks the loader for the default item.
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
}

TEST_F(Parametrizacao, ItemValuesWinAndEveryGroupIsRead) {
    // Where a column also exists on the item, the value here is a different one, such as 4800
    // against 19200, so the result shows which row it came from.
    estacao(
        u"porta, bits_segundos, paridade, controle_fluxo, caracter_estab, porta_leitor, "
        u"bits_segundos_leitor, bits_parada_leitor, paridade_leitor, controle_fluxo_leitor, "
        u"string_inicio_leitor, string_fim_leitor, usa_spool_impressao_etiqueta, "
        u"terminal_sem_porta_serial, equip_clas_porta, equip_clas_bits_parada, "
        u"equip_clas_inicio_pcm, porta_leitor_2, paridade_leitor_ph, trocar_prod_balanca_zerada, "
        u"porta_impressora_1, terminal_dif, ativa_leitor_2, utiliza_estabilizacao_balancao"_qs,
        u"'com1', 4800, 'par', 'hardware', 'E', 'com2', 9600, 1, 'ímpar', 'software', "
        u"'#', '$', 1, 0, 'com9', 2.4, 12, 'com5', 'marca', 1, 'tcp://10.0.0.9', 3, 1, 0"_qs);
    // The model row is reached through id_balanca 7 of the item. Its forma_envio_peso of 2
    // competes with the item's 9, while the starting position 5 has no rival.
    executar(
        u"insert into kesto_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, "
        u"forma_envio_peso, posicao_inicio_seq_pesagem) values (7, 'prix 4', 'x', 2, 5)"_qs);
    // controle_fluxo is left out on purpose for the fallback check below, and 'S ' carries a
    // trailing blank.
    item(10, 1,
         u"id_balanca, porta, bits_segundos, bits_dados, bits_parada, paridade, caracter_estab, "
         u"posicoes_peso, tamanho_string, numero_decimais, inicio_string, fim_string, sleep, "
         u"tamanho_buffer, variacao_verificacao_peso, comunicacao, ip, ip_porta, "
         u"detectar_porta_serial, protocolo_captura_peso, comando_leitura_balanca, "
         u"forma_envio_peso"_qs,
         u"7, 'com3', 19200, 7, 2, 'nenhum', 'S ', 3, 6, 3, 2, 13, 15, 17, 2.4, 'I', "
         u"'10.0.0.5', 40000, 1, 1, 4, 9"_qs);

    const TParametrizacaoPeriferico p = CarregarParametrosPeriferico(1, kEstacao, 0);
    ASSERT_TRUE(p.Parametrizado);
    // Item over workstation.
    EXPECT_EQ(p.PortaComunicacao, u"COM3");
    EXPECT_EQ(p.BitsSegundos, 19200);
    EXPECT_EQ(p.BitsDados, 7);
    EXPECT_EQ(p.BitsParada, 2.0);
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(p.ControleFluxo, TControleFluxo::cfHardware);  // item NULL: workstation's
    // The item's 'S ' wins over the workstation's 'E' and loses its trailing blank.
    EXPECT_EQ(p.CaracterEstab, u"S");
    EXPECT_EQ(p.PosicoesInicioPeso, 3);
    EXPECT_EQ(p.TamanhoString, 6);
    EXPECT_EQ(p.NumeroDecimais, 3);
    EXPECT_EQ(p.CaracterInicio, 2);
    EXPECT_EQ(p.CaracterFim, 13);
    EXPECT_EQ(p.TempoEspera, 15);
    EXPECT_EQ(p.TamanhoBuffer, 17);
    // The stored 2.4 is cut to a whole number, as are the stop bits of EquipClasBitsParada below.
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 2.0);    // whole number
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);  // NULL on both: 0
    // Model.
    EXPECT_EQ(p.Balanca, u"PRIX 4");
    EXPECT_EQ(p.TipoRotinaBalanca, u"X");
    // The order of precedence is item 9, then model 2.
    EXPECT_EQ(p.FormaEnvioPeso, 9);                 // item over model
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 5);  // model
    // Workstation columns.
    EXPECT_EQ(p.PortaComunicacaoLeitor, u"COM2");
    EXPECT_EQ(p.BitsSegundosLeitor, 9600);
    EXPECT_EQ(p.BitsParadaLeitor, 1.0);
    EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppImpar);
    EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfSoftware);
    EXPECT_EQ(p.StringInicioLeitor, u"#");
    EXPECT_EQ(p.StringFimLeitor, u"$");
    EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
    EXPECT_FALSE(p.ArmazenaBuffer);
    EXPECT_EQ(p.EquipClasPortaComunicacao, u"COM9");
    EXPECT_EQ(p.EquipClasBitsParada, 2.0);
    // Filled from the column equip_clas_inicio_pcm, whose name gives no hint of this field.
    EXPECT_EQ(p.PosicaoCarneMagra, 12);
    EXPECT_EQ(p.PortaComunicacaoLeitor2, u"COM5");
    EXPECT_EQ(p.ParidadeLeitorPH, TParidadePeriferico::ppMarca);
    // A NULL parity is treated like an empty text and so ends as space parity.
    EXPECT_EQ(p.ParidadeLeitor2, TParidadePeriferico::ppEspaco);  // NULL
    EXPECT_EQ(p.trocarProdBalancaZerada, 1);
    EXPECT_EQ(p.portaImpressora1, u"tcp://10.0.0.9");
    EXPECT_EQ(p.terminalDIF, 3);
    EXPECT_EQ(p.AtivaLeitor2, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    // Item columns.
    EXPECT_EQ(p.balancaComunicacao, u"I");
    EXPECT_EQ(p.balancaIP, u"10.0.0.5");
    // 40000 would be negative in a signed 16-bit integer, so the field has to hold the whole range
    // of TCP ports.
    EXPECT_EQ(p.balancaIpPorta, 40000);  // above 32767 is still a TCP port
    EXPECT_EQ(p.detectar_porta_serial, 1);
    EXPECT_EQ(p.protocoloBalancaPrix, 1);
    EXPECT_EQ(p.protocoloCapturaPeso, 1);
    EXPECT_EQ(p.ComandoLeituraPrix, 4);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 10.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 1.0);
}

TEST_F(Parametrizacao, WorkstationValuesFillTheGapsOfTheItem) {
    // The empty caracter_estab is a value and not NULL, yet the record ends up with an empty text
    // either way.
    estacao(u"porta, sleep, tamanho_string, caracter_estab"_qs, u"'com4', 50, 6, ''"_qs);
    item(20, 1);  // no model, all item values NULL
    const TParametrizacaoPeriferico p = CarregarParametrosPeriferico(1, kEstacao, 0);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, u"COM4");
    EXPECT_EQ(p.TempoEspera, 50);
    EXPECT_EQ(p.TamanhoString, 6);
    // The buffer size is taken from the item alone, so a NULL there gives 0.
    EXPECT_EQ(p.TamanhoBuffer, 0);  // no workstation fallback
    // Without a scale model the routine falls back to "G", and the scale name comes from the
    // workstation row in upper case.
    EXPECT_EQ(p.TipoRotinaBalanca, u"G");
    EXPECT_EQ(p.Balanca, u"TOLEDO PRIX");
    EXPECT_EQ(p.CaracterEstab, QString());
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppEspaco);
}

TEST_F(Parametrizacao, ItemChoiceAndDefaultItem) {
    estacao();
    // The default item is inserted second, so picking the first row by accident would return COM1
    // and fail.
    item(31, 0, u"porta"_qs, u"'com1'"_qs);
    item(32, 1, u"porta"_qs, u"'com2'"_qs);
    // Item 0 asks for the default and finds item 32; asking for 31 reaches an item that isn't the
    // default.
    EXPECT_EQ(CarregarParametrosPeriferico(1, kEstacao, 0).PortaComunicacao, u"COM2");
    EXPECT_EQ(CarregarParametrosPeriferico(1, kEstacao, 31).PortaComunicacao, u"COM1");
    // An unknown item doesn't fall back to the default one: the record stays unparametrised, as it
    // does for another company or station.
    EXPECT_FALSE(CarregarParametrosPeriferico(1, kEstacao, 99).Parametrizado);
    EXPECT_FALSE(CarregarParametrosPeriferico(2, kEstacao, 0).Parametrizado);
    EXPECT_FALSE(CarregarParametrosPeriferico(1, u"OUTRA"_qs, 0).Parametrizado);
}

// The workstation row must survive the lookup even when no item joins to it; the item id is then
// NULL and reads as 0.
TEST_F(Parametrizacao, WorkstationRowWithoutItemsIsFoundAsDefault) {
    estacao(u"porta"_qs, u"'com6'"_qs);
    const TParametrizacaoPeriferico p = CarregarParametrosPeriferico(1, kEstacao, 0);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, u"COM6");
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
}

TEST_F(Parametrizacao, OnlyComAndLptPortNamesAreUpperCased) {
    // Device paths on Linux depend on case, so changing ttyUSB0 to TTYUSB0 would name a file that
    // doesn't exist. The lpt1: entry shows that a trailing colon doesn't prevent the upper-casing.
    estacao(u"porta, porta_leitor, porta_leitor_2, porta_leitor_ph, equip_clas_porta"_qs,
            u"'/dev/ttyUSB0', 'com5', '/dev/serial/by-id/usb-Leitor_A', 'lpt1:', "
            u"'/dev/ttyACM0'"_qs);
    const TParametrizacaoPeriferico p = CarregarParametrosPeriferico(1, kEstacao, 0);
    ASSERT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, u"/dev/ttyUSB0");
    EXPECT_EQ(p.PortaComunicacaoLeitor, u"COM5");
    EXPECT_EQ(p.PortaComunicacaoLeitor2, u"/dev/serial/by-id/usb-Leitor_A");
    EXPECT_EQ(p.PortaComunicacaoLeitorPH, u"LPT1:");
    EXPECT_EQ(p.EquipClasPortaComunicacao, u"/dev/ttyACM0");
}

TEST_F(Parametrizacao, ValueOutsideItsFieldIsAClearError) {
    estacao();
    // 70000 is above 65535, the highest TCP port; forced into 16 bits it would silently become
    // 4464, so loading must throw instead.
    item(40, 1, u"ip_porta"_qs, u"70000"_qs);
    EXPECT_THROW(CarregarParametrosPeriferico(1, kEstacao, 0), std::range_error);
}

TEST_F(Parametrizacao, GravarPortaBalancaServidorStoresTheNamedPort) {
    estacao();
    item(50, 1, u"porta"_qs, u"'COM1'"_qs);
    TParametrizacaoPeriferico p;
    // The id selects the row to update; here it is a floating point value, which still has to
    // match item 50.
    p.id_parametro_balanca_item = 50.0;
    // A name made only of blanks must leave the stored port alone, or a failed detection could
    // wipe a working setting.
    GravarPortaBalancaServidor(p, u"  "_qs);
    EXPECT_EQ(portaGravada(50), u"COM1");
    GravarPortaBalancaServidor(p, u"COM7"_qs);
    EXPECT_EQ(portaGravada(50), u"COM7");
}

// Detection: the scale item 60 is configured on COM3.
class Deteccao : public Parametrizacao {
protected:
    // The base fixture has to connect the database first; after that the rows must exist before
    // the record is loaded, because the record isn't refreshed later.
    void SetUp() override {
        Parametrizacao::SetUp();
        estacao();
        item(60, 1, u"porta, detectar_porta_serial"_qs, u"'COM3', 1"_qs);
        // Keeps the machine's own serial ports out of the search. Tests then map the few names
        // they need on top of this.
        ambiente.mapearInexistentes();
        parametros = CarregarParametrosPeriferico(1, kEstacao, 0);
        // The detection starts with the port named here, which is the stored COM3.
        porta.definirNome(parametros.PortaComunicacao);
    }

    test::AmbientePortas ambiente;
    TParametrizacaoPeriferico parametros;
    PortaSerial porta;
};

TEST_F(Deteccao, ScaleOnTheConfiguredPortStoresNothing) {
    test::Pty balanca(ambiente.pasta(), u"com3"_qs, test::Pty::Tipo::Balanca);
    ambiente.mapear(u"COM3"_qs, balanca.caminho());
    // Marks the row after the record was loaded. Storing COM3 again would otherwise leave no
    // trace; with 'X' in place an unwanted write becomes visible.
    executar(
        u"update kesto_pcp.parametro_balanca_item set porta = 'X' "
        u"where id_parametro_balanca_item = 60"_qs);
    DetectarPortaBalanca(parametros, porta);
    EXPECT_EQ(porta.nome(), u"COM3");
    EXPECT_TRUE(porta.ativo());
    EXPECT_EQ(portaGravada(60), u"X");
    EXPECT_TRUE(avisos.isEmpty());
}

// COM3 and COM2 open but stay silent, so opening alone must not count as finding the scale; the
// search has to go on to COM7, which sends data.
TEST_F(Deteccao, ScaleOnAnotherPortIsStoredOnTheServer) {
    test::Pty silenciosa(ambiente.pasta(), u"com3"_qs, test::Pty::Tipo::Silenciosa);
    test::Pty outraSilenciosa(ambiente.pasta(), u"com2"_qs, test::Pty::Tipo::Silenciosa);
    test::Pty balanca(ambiente.pasta(), u"com7"_qs, test::Pty::Tipo::Balanca);
    ambiente.mapear(u"COM3"_qs, silenciosa.caminho());
    ambiente.mapear(u"COM2"_qs, outraSilenciosa.caminho());
    ambiente.mapear(u"COM7"_qs, balanca.caminho());
    DetectarPortaBalanca(parametros, porta);
    EXPECT_EQ(porta.nome(), u"COM7");
    EXPECT_TRUE(porta.ativo());
    EXPECT_EQ(portaGravada(60), u"COM7");
    EXPECT_TRUE(avisos.isEmpty());
}

TEST_F(Deteccao, SilentScaleEverywhereWarnsAndEndsOnTheTwentiethPort) {
    // Just the configured port and the last one tried can be opened, and neither sends anything.
    test::Pty silenciosa(ambiente.pasta(), u"com3"_qs, test::Pty::Tipo::Silenciosa);
    test::Pty vigesima(ambiente.pasta(), u"com20"_qs, test::Pty::Tipo::Silenciosa);
    ambiente.mapear(u"COM3"_qs, silenciosa.caminho());
    ambiente.mapear(u"COM20"_qs, vigesima.caminho());
    DetectarPortaBalanca(parametros, porta);
    EXPECT_EQ(avisos, QStringList{u"Atenção! Balança não localizada! Verifique se a Balança está "
                                  u"ligada e conectada na Estação de Trabalho!!"_qs});
    // After a failed search the port object is left open on the last name tried, not on the
    // configured one. The stored name stays COM3, so the next start begins there again.
    EXPECT_EQ(porta.nome(), u"COM20");
    EXPECT_TRUE(porta.ativo());
    EXPECT_EQ(portaGravada(60), u"COM3");
}

}  // namespace
}  // namespace esteira::devices
