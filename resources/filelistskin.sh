#!/usr/bin/env bash
# Draws the file-list panel's and the channel popup's own skin images (the
# recorder-disk pane's shared buttons and edits come with other screens) with
# ImageMagick into Skin/ (normal size) and Skin/4K/ (double size). The PNGs
# are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"

FG=#c8cdd6; HI=#ffffff; PR=#35a300; DI=#60646b; BG=#1d1d1d

draw() { # folder scale name w h bg draw-args...
    local dir=$1 s=$2 name=$3 w=$4 h=$5 bg=$6; shift 6
    convert -size $((w * s))x$((h * s)) "xc:$bg" -strokewidth $((s + s / 2)) -fill none "$@" \
        -define png:exclude-chunks=date,time -strip "$dir/$name"
}

# A 20 x 20 glyph button in its states: glyph is a draw primitive in 20 x 20
# units, scaled by s.
button() { # dir s base states glyph-fn
    local dir=$1 s=$2 base=$3 states=$4 fn=$5
    for st in $states; do
        local col=$FG bg=none
        case $st in h) col=$HI; bg='rgba(255,255,255,0.15)' ;; p) col=$PR ;; d) col=$DI ;; esac
        $fn "$dir" "$s" "$base"_"$st".png "$col" "$bg"
    done
}

g_plus()   { draw "$1" "$2" "$3" 20 20 "$5" -stroke "$4" -draw "line $((4*$2)),$((10*$2)) $((16*$2)),$((10*$2))" -draw "line $((10*$2)),$((4*$2)) $((10*$2)),$((16*$2))"; }
g_bin()    { draw "$1" "$2" "$3" 20 20 "$5" -stroke "$4" -draw "rectangle $((6*$2)),$((6*$2)) $((14*$2)),$((16*$2))" -draw "line $((4*$2)),$((5*$2)) $((16*$2)),$((5*$2))"; }
g_lens()   { draw "$1" "$2" "$3" 20 20 "$5" -stroke "$4" -draw "circle $((9*$2)),$((9*$2)) $((13*$2)),$((9*$2))" -draw "line $((12*$2)),$((12*$2)) $((16*$2)),$((16*$2))"; }
g_cross()  { draw "$1" "$2" "$3" 14 14 "$5" -stroke "$4" -draw "line $((3*$2)),$((3*$2)) $((11*$2)),$((11*$2))" -draw "line $((11*$2)),$((3*$2)) $((3*$2)),$((11*$2))"; }
g_tree()   { draw "$1" "$2" "$3" 24 24 "$5" -stroke "$4" -draw "line $((6*$2)),$((5*$2)) $((6*$2)),$((19*$2))" -draw "line $((6*$2)),$((10*$2)) $((18*$2)),$((10*$2))" -draw "line $((6*$2)),$((18*$2)) $((18*$2)),$((18*$2))"; }
g_list()   { draw "$1" "$2" "$3" 24 24 "$5" -stroke "$4" -draw "rectangle $((4*$2)),$((5*$2)) $((10*$2)),$((10*$2))" -draw "rectangle $((4*$2)),$((14*$2)) $((10*$2)),$((19*$2))" -draw "line $((13*$2)),$((7*$2)) $((20*$2)),$((7*$2))" -draw "line $((13*$2)),$((16*$2)) $((20*$2)),$((16*$2))"; }
g_repeat() { draw "$1" "$2" "$3" 20 20 "$5" -stroke "$4" -draw "arc $((4*$2)),$((4*$2)) $((16*$2)),$((16*$2)) 30 330"; }

icon() { # dir s name colour label
    draw "$1" "$2" "$3" 20 20 none -stroke "$4" -draw "roundrectangle $((2*$2)),$((2*$2)) $((18*$2)),$((18*$2)) $((3*$2)),$((3*$2))" \
        -fill "$4" -stroke none -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -pointsize $((7*$2)) -gravity center -annotate +0+0 "$5"
}

for s in 1 2; do
    dir=Skin; [ "$s" = 2 ] && dir=Skin/4K
    mkdir -p "$dir"
    button "$dir" $s btn_add "n h p" g_plus
    button "$dir" $s btn_delete "n h p d" g_bin
    button "$dir" $s btn_serch "n h" g_lens
    button "$dir" $s search_clear "n h p d" g_cross
    button "$dir" $s btn_tree "n h p d" g_tree
    button "$dir" $s btn_list "n h p" g_list
    button "$dir" $s btn_list_delete "n h p" g_cross
    button "$dir" $s btn_repeat "n h p d" g_repeat
    # Combo sprites: normal, hover, open rows as the combo styles name them.
    draw "$dir" $s dropbox_248.png 248 140 none -stroke '#3a3a3a' -fill '#262626' \
        -draw "rectangle 0,0 $((248*s-1)),$((19*s-1))" -draw "rectangle 0,$((20*s)) $((248*s-1)),$((39*s-1))" \
        -draw "rectangle 0,$((40*s)) $((248*s-1)),$((59*s-1))" -draw "rectangle 0,$((60*s)) $((248*s-1)),$((79*s-1))" \
        -draw "rectangle 0,$((96*s)) $((248*s-1)),$((115*s-1))" -draw "rectangle 0,$((120*s)) $((248*s-1)),$((139*s-1))"
    draw "$dir" $s DropBox_180.png 180 204 none -stroke '#3a3a3a' -fill '#262626' \
        -draw "rectangle 0,0 $((180*s-1)),$((204*s-1))"
    icon "$dir" $s tree_device.png "$FG" D
    icon "$dir" $s date.png "$FG" 31
    icon "$dir" $s main.png "$PR" M
    icon "$dir" $s extra.png '#4a90d9' E
    icon "$dir" $s time.png "$FG" T
    icon "$dir" $s dav.png "$FG" DAV
    icon "$dir" $s mp4.png '#d9a04a' MP4
    icon "$dir" $s avi.png '#d9a04a' AVI
    draw "$dir" $s "pic_video loading.png" 80 45 "$BG" -stroke "$DI" -draw "rectangle $((2*s)),$((2*s)) $((78*s-1)),$((43*s-1))" \
        -fill "$DI" -stroke none -draw "polygon $((34*s)),$((14*s)) $((34*s)),$((31*s)) $((48*s)),$((22*s))"
    draw "$dir" $s Frame.png 156 64 '#242424' -stroke '#3a3a3a' -draw "rectangle 0,0 $((156*s-1)),$((64*s-1))"
    draw "$dir" $s bg_layout.png 16 16 '#1d1d1d'
done
