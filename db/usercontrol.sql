/*
  User-control database QELZANDUUC.FDB (Firebird 3, dialect 3, UTF8): the users of the
  host system and the log of their actions. The host writes both tables; this system
  only reads them (log report and log export).

  Run by kavim::firebird::createDatabase after it has created the UTF8 database.

  UCLOG.DATA is the timestamp as text: year 4, month 2, day 2, hour 2, minute 2,
  second 2 ("yyyymmddhhnnss"), possibly followed by more digits; the log report cuts
  days and times out of its first 14 characters.
  UCLOG has no key of its own (the host appends rows); it is indexed for the user
  join and the day filter. No password is kept here.
*/

SET SQL DIALECT 3;
/* One transaction for the whole schema: a commit per statement costs a disk flush each. */
SET AUTODDL OFF;

CREATE TABLE UCTABUSERS (
    UCIDUSER    INTEGER NOT NULL,
    UCUSERNAME  VARCHAR(30),
    UCLOGIN     VARCHAR(30),
    UCEMAIL     VARCHAR(150),
    CONSTRAINT PK_UCTABUSERS PRIMARY KEY (UCIDUSER)
);
CREATE INDEX IX_UCTABUSERS_LOGIN ON UCTABUSERS (UCLOGIN);

CREATE TABLE UCLOG (
    IDUSER         INTEGER NOT NULL,
    NIVEL          INTEGER,
    APPLICATIONID  VARCHAR(250),
    MSG            VARCHAR(250),
    DATA           VARCHAR(20)
);
CREATE INDEX IX_UCLOG_IDUSER ON UCLOG (IDUSER);
CREATE INDEX IX_UCLOG_DATA ON UCLOG (DATA);

COMMIT;
SET AUTODDL ON;
