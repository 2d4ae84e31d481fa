-- Dados que todo banco novo recebe (os dois motores): a linha de configuração e as mensagens ao
-- usuário para os erros mais comuns do banco.

INSERT INTO kesto.config_kesto (id_config, utiliza_rendimento, versao) VALUES (1, 0, '1');

INSERT INTO kesto.mensagem_erro (id_mensagem_erro, texto_erro, mensagem) VALUES
    (10, 'duplicate key', 'Registro já cadastrado: a operação repetiria um valor que deve ser único.'),
    (11, 'UNIQUE constraint failed', 'Registro já cadastrado: a operação repetiria um valor que deve ser único.'),
    (12, 'ORA-00001', 'Registro já cadastrado: a operação repetiria um valor que deve ser único.'),
    (20, 'violates foreign key', 'Operação não permitida: o registro está ligado a outros registros.'),
    (21, 'FOREIGN KEY constraint failed', 'Operação não permitida: o registro está ligado a outros registros.'),
    (22, 'ORA-02292', 'Operação não permitida: o registro está ligado a outros registros.'),
    (23, 'ORA-02291', 'Operação não permitida: o registro ligado não existe.'),
    (30, 'violates not-null constraint', 'Campo obrigatório não informado.'),
    (31, 'NOT NULL constraint failed', 'Campo obrigatório não informado.'),
    (32, 'ORA-01400', 'Campo obrigatório não informado.'),
    (40, 'deadlock detected', 'O registro está em uso por outro usuário. Tente novamente.'),
    (41, 'database is locked', 'O registro está em uso por outro usuário. Tente novamente.'),
    (42, 'ORA-00060', 'O registro está em uso por outro usuário. Tente novamente.'),
    (50, 'server closed the connection', 'A conexão com o banco de dados foi perdida. Entre novamente no sistema.'),
    (51, 'no connection to the server', 'A conexão com o banco de dados foi perdida. Entre novamente no sistema.'),
    (52, 'ORA-03113', 'A conexão com o banco de dados foi perdida. Entre novamente no sistema.'),
    (53, 'ORA-03114', 'A conexão com o banco de dados foi perdida. Entre novamente no sistema.'),
    (60, 'permission denied', 'Usuário sem permissão para esta operação.'),
    (61, 'ORA-01031', 'Usuário sem permissão para esta operação.');
