# The environment emcc needs; sourced by the scripts that run it.
# emcc's JavaScript optimizer loads Debian's node modules (acorn and the like) from
# /usr/share/nodejs: Debian's own Node finds them there, another Node on the PATH only through
# NODE_PATH.
if [ -d /usr/share/nodejs ]; then
  case ":${NODE_PATH-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}" ;;
  esac
fi
