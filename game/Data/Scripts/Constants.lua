-- This game's constants, read before the storage folder is chosen.
IS_COLLECTORS_EDITION = false
GAME_VERSION = "0.1 demo"
