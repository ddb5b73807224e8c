# Praat's autocorrelation pitch (Boersma 1993) of one recording, written at the times the
# recording analysis centres its frames on (frame j: j / 126 s + 16 ms), one value in Hz a
# line, 0 where Praat finds the frame unvoiced.
#
#   praat --run praat-pitch.praat recording.wav frames out.txt
form Pitch at the analysis frames
    sentence recording
    natural frames
    sentence out
endform

sound = Read from file: recording$
# Time step 5 ms; floor 60 Hz and ceiling 600 Hz around the analysis' range of 60 to 500 Hz;
# Praat's standard thresholds and costs otherwise.
pitch = To Pitch (ac): 0.005, 60, 15, "no", 0.03, 0.45, 0.01, 0.35, 0.14, 600
deleteFile: out$
for j from 0 to frames - 1
    t = j / 126 + 0.016
    f = Get value at time: t, "Hertz", "linear"
    if f = undefined
        f = 0
    endif
    appendFileLine: out$, fixed$(f, 2)
endfor
