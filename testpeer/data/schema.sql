-- The recordings database of the test QJ system: the tables and columns the
-- viewer reads. Loading this file empties the tables.
--
-- Ids (UserID, ACDGroupID, GroupID) are the 64-bit form of a DB_ID:
-- boxID * 2^32 + the unsigned dbID. A call outside any ACD group holds the
-- invalid DB_ID {0, -1}, that is 4294967295. Flags are 0 or 1.
-- CallTime is UTC.

CREATE DATABASE IF NOT EXISTS messagerecording
  CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
USE messagerecording;

DROP TABLE IF EXISTS `Call`;
DROP TABLE IF EXISTS `User`;
DROP TABLE IF EXISTS `ACDGroup`;
DROP TABLE IF EXISTS `version`;

CREATE TABLE `Call` (
  CRID            BIGINT       NOT NULL,
  NodeID          BIGINT       NOT NULL,
  IsEmergency     TINYINT      NOT NULL DEFAULT 0,
  IsInbound       TINYINT      NOT NULL DEFAULT 0,
  MediaType       TINYINT      NOT NULL DEFAULT 0,  -- 0 call, 1 web chat
  CallTime        DATETIME     NOT NULL,
  ExternalPartyNo VARCHAR(128) NOT NULL DEFAULT '',
  Duration        INT          NOT NULL DEFAULT 0,  -- seconds
  FileName        VARCHAR(255) NOT NULL,
  UserID          BIGINT       NULL,
  ACDGroupID      BIGINT       NULL DEFAULT 4294967295,
  PRIMARY KEY (CRID),
  KEY call_time (CallTime),
  KEY call_user (UserID),
  KEY call_group (ACDGroupID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per version of a user; IsLast = 1 marks the current one.
CREATE TABLE `User` (
  UserID    BIGINT      NOT NULL,
  FirstName VARCHAR(64) NULL,
  LastName  VARCHAR(64) NULL,
  IsLast    TINYINT     NOT NULL DEFAULT 1,
  KEY user_current (UserID, IsLast)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One row per version of an ACD group; IsLast = 1 marks the current one.
CREATE TABLE `ACDGroup` (
  GroupID   BIGINT      NOT NULL,
  GroupName VARCHAR(64) NULL,
  IsLast    TINYINT     NOT NULL DEFAULT 1,
  KEY group_current (GroupID, IsLast)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Schema version; the viewer accepts 112 and above.
CREATE TABLE `version` (
  Version INT NOT NULL
) ENGINE=InnoDB;

INSERT INTO `version` (Version) VALUES (112);
